/*
 * Finds data files under one settable folder and reads text resources from its Resources
 * subfolder. The folder, the read observer and the feed are process-wide state behind small
 * accessors. Feed callbacks are optional, and the functions that use them check for an empty one
 * first.
 */
#include "platform/Resources.h"

#include <filesystem>
#include <utility>

#include "platform/DataFile.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace ps {
namespace {
// Allocated once and not deleted, so code running during static destruction can still use it.
std::string& Folder() {
    static std::string* f = new std::string("assets");
    return *f;
}
std::function<void(const std::string&)>& ReadObserver() {
    static auto* o = new std::function<void(const std::string&)>();
    return *o;
}
// Resource paths come from data files: keep them inside the data folder.
bool SafeRelative(const std::string& p) {
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos) return false;
    // Compares whole path components: "a/../b" is refused while "a/b..c" passes.
    for (const auto& part : fs::path(p))
        if (part == "..") return false;
    return true;
}
Resources::Feed& F() {
    static Resources::Feed* f = new Resources::Feed;
    return *f;
}
}  // namespace

void Resources::SetFeed(Feed feed) { F() = std::move(feed); }

bool Resources::Pending(const std::string& relative) {
    // A path that SafeRelative refuses counts as not pending, and the feed is not asked about it.
    return F().pending && SafeRelative(relative) && F().pending(PathOf(relative));
}

void Resources::NoteWaiting(bool waiting) {
    if (F().waiting) F().waiting(waiting);
}

void Resources::NoteSettled() {
    if (F().settled) F().settled();
}

void Resources::SetDataFolder(const std::string& dir) { Folder() = dir; }
const std::string& Resources::DataFolder() { return Folder(); }

void Resources::SetReadObserver(std::function<void(const std::string& path)> observer) {
    ReadObserver() = std::move(observer);
}

std::string Resources::PathOf(const std::string& relative) { return Folder() + "/" + relative; }

std::optional<std::string> Resources::LoadText(const std::string& path, size_t maxBytes, std::string* why) {
    // Set up front, so it also stands for a refused path or when no extension matches; only a
    // refused file replaces it.
    if (why) *why = "no such file";
    if (!SafeRelative(path)) {
        Log::Write("Resources: refused path '" + path + "'");
        return std::nullopt;
    }
    // Order is priority: a .json hides an .xml of the same name. A refused file ends the search
    // rather than falling through to the next extension.
    for (const char* ext : {".json", ".xml", ".txt", ".bytes"}) {
        std::string text, problem;
        switch (ReadDataFile(Folder() + "/Resources/" + path + ext, maxBytes, text, problem)) {
            case DataFileRead::Ok:
                if (ReadObserver()) ReadObserver()(path);
                return text;
            case DataFileRead::Missing: continue;
            case DataFileRead::Refused:
                if (why) *why = problem;
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace ps
