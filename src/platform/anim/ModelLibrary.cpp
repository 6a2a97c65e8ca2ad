/*
 * Finds a model file by name, parses it, keeps the result and turns parsed models into trees of
 * scene objects. The plain load and the two-call load take the same path: Locate settles which
 * file to read, an import follows, and Keep attaches clip events and caches the model or records
 * the failure. Both share one process-wide cache, so a path recorded there, good or failed, is not
 * read again by name until its entry is cleared. Clip lookups and templates asked for by name go
 * through the plain load as well.
 */
#include "platform/anim/ModelLibrary.h"

#include <algorithm>
#include <cmath>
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
#include "platform/SceneObject.h"
#include "platform/anim/Animator.h"
#include "platform/anim/GltfImport.h"

namespace ps {
namespace {

struct Cache {
    std::map<std::string, std::shared_ptr<const ModelAsset>> models;  // by full path
    // Holds full paths of failed files, but also the relative paths of refused names and keys of
    // the form "clip:Model/clip".
    std::set<std::string> failed;  // reported once per run
    long long hookedAt = -1;  // reset count it last hooked into the engine at
};

Cache& C() {
    static Cache* c = new Cache;  // outlives static teardown
    return *c;
}

// Load and Step call this before they consult the cache, so that failures from an earlier run are
// forgotten first.
void Hook() {
    if (!Engine::NeedsHook(C().hookedAt)) return;
    // A new run reports broken files again; good files stay parsed.
    Engine::AddResetListener("models", [] { C().failed.clear(); });
}

// The set that silences repeats is also the one Locate checks, so reporting a full path here also
// stops further reads of that file until the set is cleared.
bool ReportOnce(const std::string& key, const std::string& line) {
    if (!C().failed.insert(key).second) return false;
    Log::Write(line);
    return true;
}

// Keeps a name from leading out of the Models folder. Single dots pass, but two in a row are
// refused anywhere, even in "a..b".
bool PlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// Clip events from the sidecar file; a broken sidecar leaves the clips without events.
void AttachEvents(ModelAsset& model, const std::string& sidecarPath, const std::string& label) {
    std::string text, why;
    switch (ReadDataFile(sidecarPath, DataFileCap::kEvents, text, why)) {
        case DataFileRead::Ok: break;
        case DataFileRead::Missing: return;
        case DataFileRead::Refused:
            Log::Write("ModelLibrary: " + label + " cannot be read (" + why + "); its clips have no events");
            return;
    }
    if (JsonNestsDeeper(text)) {
        Log::Write("ModelLibrary: " + label + " is malformed (" + JsonDepthWhy() + "); its clips have no events");
        return;
    }
    using json = nlohmann::json;
    json doc = json::parse(text, nullptr, false);
    // Events are gathered here first and reach the clips only after the whole document passes, so
    // one bad entry leaves every clip without events rather than some with a partial list.
    std::map<std::string, std::vector<AnimationEvent>> events;
    // Returns an empty string on success, otherwise the reason that goes into the log line.
    auto read = [&](const std::string& clipName, const json& list) -> std::string {
        if (!model.Clip(clipName)) return "no clip '" + clipName + "' in the model";
        if (!list.is_array()) return "events of '" + clipName + "' are not a list";
        for (const json& e : list) {
            // Looking up an absent key on a const json object is undefined, so each contains test
            // has to come before its lookup.
            if (!e.is_object() || !e.contains("time") || !e["time"].is_number() || !e.contains("method") ||
                !e["method"].is_string() || (e.contains("float") && !e["float"].is_number()))
                return "an event of '" + clipName + "' lacks a time or a method";
            AnimationEvent ev;
            ev.time = e["time"].get<float>();
            ev.method = e["method"].get<std::string>();
            ev.floatParameter = e.value("float", 0.0f);
            if (!std::isfinite(ev.time) || !std::isfinite(ev.floatParameter) || ev.time < 0.0f)
                return "an event of '" + clipName + "' has a bad number";
            events[clipName].push_back(ev);
        }
        return "";
    };
    if (doc.is_discarded() || !doc.is_object())
        why = "not a JSON object";
    else
        for (const auto& [clipName, list] : doc.items())
            if (why = read(clipName, list); !why.empty()) break;
    if (!why.empty()) {
        Log::Write("ModelLibrary: " + label + " is malformed (" + why + "); its clips have no events");
        return;
    }
    for (auto& clip : model.clips) {
        auto it = events.find(clip->name);
        if (it == events.end()) continue;
        // The model holds its clips as pointers to const, so a clip gains events by being copied,
        // completed and swapped in. A clip whose list is empty has no entry in the map and keeps
        // its original object.
        auto copy = std::make_shared<AnimationClip>(*clip);
        copy->events = it->second;
        copy->Finish();
        clip = copy;
    }
}

// Walks the tree depth-first, parents before children, and records each object under its node
// index so that renderers can find their bones later. `made` must already be as long as the node
// list, and the child links must hold no cycle, or the recursion would not end.
void CreateNodes(const ModelAsset& model, int index, Transform* parent, std::vector<SceneObject*>& made) {
    const ModelNode& n = model.nodes[size_t(index)];
    SceneObject* obj = SceneObject::Create(n.name, parent);
    obj->transform().SetLocalPosition(n.translation);
    obj->transform().SetLocalRotation(n.rotation);
    obj->transform().SetLocalScale(n.scale);
    made[size_t(index)] = obj;
    for (int c : n.children) CreateNodes(model, c, &obj->transform(), made);
}

}  // namespace

// Touches neither the model cache nor the failure set, so a broken file is logged on each call.
// The sidecar sits next to the model: "x/Kid.gltf" looks for "x/Kid.events.json".
std::shared_ptr<const ModelAsset> ModelLibrary::LoadFile(const std::string& path, const std::string& name) {
    std::string why;
    bool unreadable = false;
    auto model = ImportGltf(path, name, &why, &unreadable);
    if (!model) {
        Log::Write("ModelLibrary: " + path + (unreadable ? " " : " is malformed (") + why + (unreadable ? "" : ")"));
        return nullptr;
    }
    std::filesystem::path sidecar(path);
    sidecar.replace_extension(".events.json");
    AttachEvents(*model, sidecar.string(), sidecar.string());
    return model;
}

namespace {

// Where Load finds `name`'s file: false when there is nothing to read (a bad name, a file on
// its way, or one read or refused before: `known` then holds what Load returns).
bool Locate(const std::string& name, std::string& path, std::string& named, std::shared_ptr<const ModelAsset>& known) {
    const std::string rel = "Models/" + name + ".gltf";
    if (!PlainName(name)) {
        ReportOnce(rel, "ModelLibrary: '" + name + "' is not a model name");
        return false;
    }
    path = Resources::PathOf(rel);
    named = rel;  // the file as lines name it
    // Reads `path` by reference, so the same check serves again after `path` switches to the .glb
    // file. For a path that failed before it returns true and leaves `known` null.
    auto seen = [&] {
        auto it = C().models.find(path);
        if (it != C().models.end()) known = it->second;
        return it != C().models.end() || C().failed.count(path) > 0;
    };
    if (seen()) return false;
    std::error_code ec;
    // A .gltf file wins over a .glb of the same name. A pending download returns without recording
    // a failure, which lets a later call try again.
    if (!std::filesystem::exists(path, ec)) {
        // The browser's data holds binary glTF, some of it still on its way.
        if (ModelLibrary::Pending(name)) return false;
        const std::string glb = Resources::PathOf("Models/" + name + ".glb");
        if (std::filesystem::exists(glb, ec)) {
            path = glb;
            named = "Models/" + name + ".glb";
            if (seen()) return false;
        }
    }
    // With neither file present, `path` still names the .gltf, and the failed read of it is what
    // gets reported.
    return true;
}

// Caches what was read, or reports why nothing was.
std::shared_ptr<const ModelAsset> Keep(const std::string& name, const std::string& path, const std::string& named,
                                       std::shared_ptr<ModelAsset> model, const std::string& why, bool unreadable) {
    if (!model) {
        ReportOnce(path, "ModelLibrary: " + named + (unreadable ? " " : " is malformed (") + why + (unreadable ? "" : ")"));
        return nullptr;
    }
    // Events go in while the model is still mutable; once in the cache it is shared as const. The
    // sidecar name comes from the model name, so .gltf and .glb use the same one.
    AttachEvents(*model, Resources::PathOf("Models/" + name + ".events.json"), "Models/" + name + ".events.json");
    C().models[path] = model;
    return model;
}

}  // namespace

std::shared_ptr<const ModelAsset> ModelLibrary::Load(const std::string& name) {
    Hook();
    std::string path, named;
    std::shared_ptr<const ModelAsset> known;
    if (!Locate(name, path, named, known)) return known;
    std::string why;
    bool unreadable = false;
    std::shared_ptr<ModelAsset> model = ImportGltf(path, name, &why, &unreadable);
    return Keep(name, path, named, std::move(model), why, unreadable);
}

// Carries the parsed document from the first Step to the second.
struct ModelLibrary::StagedLoad::Parsed {
    GltfDocumentPtr document;
};

ModelLibrary::StagedLoad::StagedLoad(std::string name) : name_(std::move(name)) {}

// Defined here because unique_ptr can only destroy Parsed where its full type is known.
ModelLibrary::StagedLoad::~StagedLoad() = default;

// The first call locates and parses, and returns true only if a document came out of it. The
// second builds and caches the model. Once a call has returned false, later calls do nothing and
// return false too.
bool ModelLibrary::StagedLoad::Step() {
    if (done_) return false;
    Hook();
    std::string why;
    bool unreadable = false;
    if (!parsed_) {
        std::shared_ptr<const ModelAsset> known;
        if (!Locate(name_, path_, named_, known)) {
            done_ = true;
            return false;
        }
        parsed_ = std::make_unique<Parsed>();
        parsed_->document = ParseGltf(path_, &why, &unreadable);
        if (parsed_->document) return true;
        done_ = true;
        Keep(name_, path_, named_, nullptr, why, unreadable);
        return false;
    }
    done_ = true;
    // Read meanwhile by a plain Load: that copy stays.
    if (C().models.count(path_) || C().failed.count(path_)) return false;
    // Keep takes `why` by reference, so it sees the reason BuildGltf wrote, whatever order the
    // arguments are evaluated in. The file was already read by now, so a failure here counts as
    // malformed.
    Keep(name_, path_, named_, BuildGltf(*parsed_->document, name_, &why), why, false);
    parsed_.reset();
    return false;
}

// Splits at the last slash: in "Kid/walk_in" it is at index 3, giving model "Kid" and clip
// "walk_in". "a/b/c" asks for model "a/b", which Locate refuses as a name.
std::shared_ptr<const AnimationClip> ModelLibrary::LoadClip(const std::string& ref) {
    const size_t slash = ref.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == ref.size()) {
        ReportOnce("clip:" + ref, "ModelLibrary: '" + ref + "' is not a clip reference (Model/clip)");
        return nullptr;
    }
    auto model = Load(ref.substr(0, slash));
    // No line is logged here: Load has already reported the failure, or the file is still pending.
    if (!model) return nullptr;
    auto clip = model->Clip(ref.substr(slash + 1));
    if (!clip) ReportOnce("clip:" + ref, "ModelLibrary: Models/" + ref.substr(0, slash) + ".gltf has no clip '" + ref.substr(slash + 1) + "'");
    return clip;
}

SceneObject* ModelLibrary::BuildTemplate(const std::string& name, Transform* parent, Scene* scene,
                                         const ModelTemplateOptions& options) {
    auto model = Load(name);
    return model ? BuildTemplate(*model, parent, scene, options) : nullptr;
}

SceneObject* ModelLibrary::BuildTemplate(const ModelAsset& model, Transform* parent, Scene* scene,
                                         const ModelTemplateOptions& options) {
    // The root goes inactive before anything is added, so no hook runs on a template.
    const bool single = model.roots.size() == 1;
    SceneObject* root = SceneObject::Create(model.name, parent, scene);
    root->SetActive(false);
    // Indexed like model.nodes; nodes that no scene root reaches stay null.
    std::vector<SceneObject*> made(model.nodes.size(), nullptr);
    // A lone root node merges into the template root, which takes its transform but keeps the
    // model's name. With several roots, or none, the template root is an extra object above them.
    if (single) {
        const ModelNode& n = model.nodes[size_t(model.roots[0])];
        root->transform().SetLocalPosition(n.translation);
        root->transform().SetLocalRotation(n.rotation);
        root->transform().SetLocalScale(n.scale);
        made[size_t(model.roots[0])] = root;
        for (int c : n.children) CreateNodes(model, c, &root->transform(), made);
    } else {
        for (int r : model.roots) CreateNodes(model, r, &root->transform(), made);
    }

    // Renderers once every bone exists.
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const ModelNode& n = model.nodes[i];
        if (n.mesh < 0 || !made[i]) continue;
        // A node whose mesh and skin have no matching skin data falls through to a plain
        // MeshRenderer.
        if (auto skin = n.skin >= 0 ? model.SkinFor(n.mesh, n.skin) : nullptr) {
            auto* smr = made[i]->AddComponent<SkinnedMeshRenderer>();
            smr->skin = skin;
            // Skinning writes into this mesh, so each renderer needs a copy of its own.
            smr->mesh = std::make_shared<Mesh>(*skin->bindMesh);
            // Bones must follow the joint order, since vertices refer to them by index. A joint
            // outside the scene still takes its slot, as a null bone.
            for (int j : model.skinJoints[size_t(n.skin)]) smr->bones.emplace_back(made[size_t(j)] ? &made[size_t(j)]->transform() : nullptr);
            // Poses the copy from the nodes' transforms at once, so it does not start out as the
            // bare bind mesh.
            smr->Skin(true);
        } else {
            auto* mr = made[i]->AddComponent<MeshRenderer>();
            mr->mesh = std::make_shared<Mesh>(*model.meshes[size_t(n.mesh)]);
        }
    }

    root->AddComponent<Animator>();
    if (options.finish) options.finish(*root);
    return root;
}

std::vector<std::string> ModelLibrary::Names() {
    std::vector<std::string> out;
    for (const char* ext : {".gltf", ".glb"})
        for (const std::string& file : ListDataFiles(Resources::PathOf("Models"), ext, "Models"))
            out.push_back(std::filesystem::path(file).stem().string());
    // A model present as both .gltf and .glb is listed twice up to here; unique drops only
    // adjacent duplicates, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool ModelLibrary::Pending(const std::string& name) {
    return PlainName(name) && Resources::Pending("Models/" + name + ".glb");
}

// Models still held elsewhere stay alive through their shared pointers. `hookedAt` is kept, since
// clearing does not remove the reset listener.
void ModelLibrary::Clear() {
    C().models.clear();
    C().failed.clear();
}

}  // namespace ps
