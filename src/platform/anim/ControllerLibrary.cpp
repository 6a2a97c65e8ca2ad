/*
 * Loads controllers by name from JSON files and shares one instance per name. Load tries the cache
 * and the failed names before it reads a file; a "base" key selects the override reader, which
 * calls Load again for its base. A failed name is logged once and then answered with null until
 * Clear or an engine reset forgets it. All of this state sits in one cache that takes no lock.
 */
#include "platform/anim/ControllerLibrary.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/DataFile.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/anim/AnimatorOverrideController.h"
#include "platform/anim/ModelLibrary.h"

namespace ps {
namespace {

struct Cache {
    std::map<std::string, std::shared_ptr<const RuntimeAnimatorController>> loaded;
    std::set<std::string> failed;   // reported once per run
    std::set<std::string> loading;  // guards against a base that leads back to itself
    long long hookedAt = -1;  // reset count it last hooked into the engine at
};

Cache& C() {
    static Cache* c = new Cache;  // outlives static teardown
    return *c;
}

// The model's own log line covers a missing model; a missing clip is this file's fault.
std::shared_ptr<const AnimationClip> FindClip(const std::string& ref) {
    // Splits at the last slash: "Kid/walk_in" is clip "walk_in" of model "Kid", and "a/b/c" is
    // clip "c" of model "a/b". A leading slash would leave the model name empty and is refused.
    const size_t slash = ref.rfind('/');
    if (slash == std::string::npos || slash == 0) return nullptr;
    auto model = ModelLibrary::Load(ref.substr(0, slash));
    return model ? model->Clip(ref.substr(slash + 1)) : nullptr;
}

std::shared_ptr<const RuntimeAnimatorController> Fail(const std::string& name, const std::string& line) {
    // insert().second is true just the first time a name is added, which limits the log to one
    // line per name.
    if (C().failed.insert(name).second) Log::Write(line);
    return nullptr;
}

}  // namespace

std::shared_ptr<const RuntimeAnimatorController> ControllerLibrary::Load(const std::string& name) {
    Cache& c = C();
    if (Engine::NeedsHook(c.hookedAt)) {
        // A reset forgets the failures but keeps the loaded controllers, so a file that was
        // missing is looked for again.
        Engine::AddResetListener("controllers", [] { C().failed.clear(); });
    }
    const std::string rel = "Controllers/" + name + ".json";
    // The name becomes part of a path, so separators and ".." are refused. A "base" name passes
    // through the same test, because it is loaded here too.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return Fail(name, "ControllerLibrary: '" + name + "' is not a controller name");
    if (auto it = c.loaded.find(name); it != c.loaded.end()) return it->second;
    if (c.failed.count(name)) return nullptr;
    // Reached when a base chain returns to a name still being parsed. If A names A as its base,
    // this inner call logs the line and returns null; the outer call then fails as well, but
    // silently, since A is already in `failed`.
    if (c.loading.count(name)) return Fail(name, "ControllerLibrary: " + rel + " is its own base");

    std::string text, unreadable;
    switch (ReadDataFile(Resources::PathOf(rel), DataFileCap::kController, text, unreadable)) {
        case DataFileRead::Ok: break;
        case DataFileRead::Missing: return Fail(name, "ControllerLibrary: " + rel + " is missing");
        case DataFileRead::Refused: return Fail(name, "ControllerLibrary: " + rel + " cannot be read (" + unreadable + ")");
    }
    if (JsonNestsDeeper(text)) return Fail(name, "ControllerLibrary: " + rel + " is malformed (" + JsonDepthWhy() + ")");

    // Parsed here to choose the reader, which parses the text again for itself. Bad syntax is not
    // an object, so it goes to AnimatorController::FromJson, which gives the reason.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    std::string why;
    std::shared_ptr<const RuntimeAnimatorController> result;
    c.loading.insert(name);
    try {
        if (doc.is_object() && doc.contains("base")) {
            auto bases = [](const std::string& baseName) -> std::shared_ptr<const AnimatorController> {
                // The cast gives null for a base that is itself an override, so overrides cannot
                // be stacked; the reader then reports the base as not available.
                return std::dynamic_pointer_cast<const AnimatorController>(Load(baseName));
            };
            result = AnimatorOverrideController::FromJson(text, name, bases, FindClip, &why);
        } else {
            result = AnimatorController::FromJson(text, name, FindClip, &why);
        }
    } catch (const std::exception& e) {
        // The readers check what they read (and are fuzzed without this guard); this only keeps
        // one controller from ending the game.
        result = nullptr;
        why = e.what();
    }
    // Runs after a caught exception too. A name left in `loading` would be reported as its own
    // base on the next try.
    c.loading.erase(name);
    if (!result) return Fail(name, "ControllerLibrary: " + rel + " is malformed (" + why + ")");
    c.loaded[name] = result;
    return result;
}

std::vector<std::string> ControllerLibrary::Names() {
    std::vector<std::string> out;
    for (const std::string& file : ListDataFiles(Resources::PathOf("Controllers"), ".json", "Controllers"))
        out.push_back(std::filesystem::path(file).stem().string());
    // stem() drops the extension, so "hero.json" is listed as "hero", the form Load takes.
    return out;
}

// Controllers still held elsewhere live on through their shared pointers, while the next Load of a
// name reads its file again and gives a new instance.
void ControllerLibrary::Clear() {
    C().loaded.clear();
    C().failed.clear();
}

}  // namespace ps
