#include "platform/Resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Log.h"

namespace fs = std::filesystem;

namespace ps {
namespace {
std::string& Folder() {
    static std::string* f = new std::string("assets");
    return *f;
}
// Resource paths come from data files: keep them inside the data folder.
bool SafeRelative(const std::string& p) {
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos) return false;
    for (const auto& part : fs::path(p))
        if (part == "..") return false;
    return true;
}
}  // namespace

void Resources::SetDataFolder(const std::string& dir) { Folder() = dir; }
const std::string& Resources::DataFolder() { return Folder(); }

std::string Resources::PathOf(const std::string& relative) { return Folder() + "/" + relative; }

std::optional<std::string> Resources::LoadText(const std::string& path) {
    if (!SafeRelative(path)) {
        Log::Write("Resources: refused path '" + path + "'");
        return std::nullopt;
    }
    for (const char* ext : {".json", ".xml", ".txt", ".bytes"}) {
        const std::string full = Folder() + "/Resources/" + path + ext;
        std::error_code ec;
        if (!fs::is_regular_file(full, ec)) continue;
        std::ifstream in(full, std::ios::binary);
        if (!in) continue;
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    return std::nullopt;
}

}  // namespace ps
