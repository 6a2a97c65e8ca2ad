/*
 * Keeps the registered builders, the loaded scenes and a queue of asynchronous work in one shared
 * state. Loads and unloads are queued with the current frame number, and StepOperations carries
 * them out in a later frame through Build and DestroyScene. LoadScene calls Build directly, but
 * only outside a frame. The scene holding kept objects sits in the same list and is passed over
 * when a single load clears the others.
 */
#include "platform/SceneManager.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace ps {
namespace {

// One queued load or unload. `op` is shared with the caller, who watches progress there and can
// hold a load back through allowSceneActivation.
struct PendingOp {
    enum class Kind { Load, Unload } kind;
    std::string name;
    LoadMode mode = LoadMode::Single;
    std::shared_ptr<AsyncOperation> op;
    long long requestedFrame = 0;
};

// `loaded` owns the scenes; `active` and `building` point into it. `building` is set only while a
// builder runs.
struct SceneState {
    std::map<std::string, SceneBuilder> builders;
    std::vector<std::unique_ptr<Scene>> loaded;
    Scene* active = nullptr;
    Scene* building = nullptr;
    std::vector<PendingOp> pending;
};

// Never destroyed: behaviours may outlive static teardown order.
SceneState& S() {
    static SceneState* s = new SceneState;
    return *s;
}

constexpr const char* kKeepName = "DontDestroyOnLoad";

void DestroyScene(Scene* scene);

Scene* Build(const std::string& name, LoadMode mode) {
    SceneState& s = S();
    auto it = s.builders.find(name);
    // Checked before anything is torn down, so an unknown name leaves the loaded scenes alone.
    if (it == s.builders.end()) return nullptr;
    if (mode == LoadMode::Single) {
        // Gathered first because DestroyScene erases from `loaded`, which would break a loop
        // running over it.
        std::vector<Scene*> old;
        for (auto& sc : s.loaded)
            if (sc->Name() != kKeepName) old.push_back(sc.get());
        for (Scene* sc : old) DestroyScene(sc);
    }
    auto scene = std::make_unique<Scene>(name);
    Scene* raw = scene.get();
    s.loaded.push_back(std::move(scene));
    // An additive load takes over as active only when there is no active scene or it is the keep
    // scene.
    if (mode == LoadMode::Single || !s.active || s.active->Name() == kKeepName) s.active = raw;
    raw->SetBuilding(true);
    // A copy, since the builder may register the same name again and replace the stored function
    // while it runs.
    SceneBuilder builder = it->second;
    // Objects a builder creates without naming a scene belong to the scene being built.
    Scene* outer = s.building;
    // The previous value is put back afterwards, so a builder that loads another scene goes on
    // filling its own.
    s.building = raw;
    builder(*raw);
    s.building = outer;
    raw->SetBuilding(false);
    // A copy, because the hooks run below may add or remove roots. Hooks were held back while
    // building, so they first run here, with the whole scene in place.
    const std::vector<Transform*> roots = raw->Roots();
    for (Transform* r : roots) {
        SceneObject* o = r->gameObject();
        if (o->ActiveSelf() && !o->IsDestroyed()) o->PropagateActivation(true);
    }
    return raw;
}

void DestroyScene(Scene* scene) {
    SceneState& s = S();
    // Marked first so that GetSceneByName no longer finds the scene while its objects are being
    // destroyed.
    scene->MarkUnloading();
    const std::vector<Transform*> roots = scene->Roots();
    for (Transform* r : roots) Engine::QueueDestroy(r->gameObject());
    Engine::FlushDestroyed();
    // Looked up only after the flush, as hooks may have changed the list by then.
    auto it = std::find_if(s.loaded.begin(), s.loaded.end(), [&](auto& p) { return p.get() == scene; });
    if (it == s.loaded.end()) return;
    // Held until the function ends, so the scene is out of the list and `active` points elsewhere
    // before its destructor runs.
    std::unique_ptr<Scene> dying = std::move(*it);
    s.loaded.erase(it);
    if (s.active == scene) s.active = nullptr;
    // The first remaining scene other than the keep scene becomes active.
    for (auto& sc : s.loaded)
        if (!s.active && sc->Name() != kKeepName) s.active = sc.get();
}

}  // namespace

void SceneManager::Register(const std::string& name, SceneBuilder builder) { S().builders[name] = std::move(builder); }

bool SceneManager::IsRegistered(const std::string& name) { return S().builders.count(name) > 0; }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadMode mode) {
    if (!IsRegistered(name)) {
        Log::Write("Scene '" + name + "' couldn't be loaded: no scene has that name");
        return nullptr;
    }
    PendingOp p{PendingOp::Kind::Load, name, mode, std::make_shared<AsyncOperation>(), 0};
    p.requestedFrame = Engine::FrameIndex();
    S().pending.push_back(p);
    return p.op;
}

Scene* SceneManager::LoadScene(const std::string& name, LoadMode mode) {
    if (!IsRegistered(name)) {
        Log::Write("Scene '" + name + "' couldn't be loaded: no scene has that name");
        return nullptr;
    }
    // Building now would tear down the scene of the hook that is asking, mid-hook.
    if (Engine::InFrame()) {
        Log::Write("Scene '" + name + "' was asked for during a frame: it loads when the next frame starts");
        // The returned operation is dropped, so the caller has no handle to cancel this load.
        LoadSceneAsync(name, mode);
        return nullptr;
    }
    return Build(name, mode);
}

bool SceneManager::CancelLoad(const std::shared_ptr<AsyncOperation>& op) {
    auto& pending = S().pending;
    auto it = std::find_if(pending.begin(), pending.end(),
                           [&](const PendingOp& p) { return p.kind == PendingOp::Kind::Load && p.op == op; });
    // The null check stands before the erase; a null handle or one from an unload gives false.
    // Marking the operation done releases code that waits on it.
    if (!op || it == pending.end()) return false;
    pending.erase(it);
    op->isDone = true;
    return true;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(const std::string& name) {
    if (!GetSceneByName(name)) {
        Log::Write("Scene '" + name + "' couldn't be unloaded: it is not loaded");
        return nullptr;
    }
    PendingOp p{PendingOp::Kind::Unload, name, LoadMode::Additive, std::make_shared<AsyncOperation>(), 0};
    p.requestedFrame = Engine::FrameIndex();
    S().pending.push_back(p);
    return p.op;
}

std::vector<Scene*> SceneManager::Loaded() {
    std::vector<Scene*> out;
    for (auto& s : S().loaded) out.push_back(s.get());
    return out;
}

Scene* SceneManager::GetSceneByName(const std::string& name) {
    // A scene being torn down is skipped, so it cannot be asked to unload a second time.
    for (auto& s : S().loaded)
        if (s->Name() == name && !s->IsUnloading()) return s.get();
    return nullptr;
}

// The scene being built wins, which is how objects made by a builder without a scene end up in it.
Scene* SceneManager::ActiveScene() { return S().building ? S().building : S().active; }

Scene* SceneManager::CreateScene(const std::string& name) {
    SceneState& s = S();
    auto scene = std::make_unique<Scene>(name);
    Scene* raw = scene.get();
    s.loaded.push_back(std::move(scene));
    if (!s.active) s.active = raw;
    return raw;
}

Scene* SceneManager::KeepScene() {
    for (auto& s : S().loaded)
        if (s->Name() == kKeepName) return s.get();
    SceneState& st = S();
    auto scene = std::make_unique<Scene>(kKeepName);
    Scene* raw = scene.get();
    // Put at the front so it lists before the others, and not made active.
    st.loaded.insert(st.loaded.begin(), std::move(scene));
    return raw;
}

void SceneManager::StepOperations() {
    SceneState& s = S();
    // Operations asked for this frame wait for the next one; they run in request order.
    std::vector<PendingOp> keep;
    std::vector<PendingOp> due;
    for (auto& p : s.pending) {
        // A request from frame 10 stays queued while the index is 10 and runs at 11.
        if (p.requestedFrame >= Engine::FrameIndex()) keep.push_back(p);
        else due.push_back(p);
    }
    // Replaced before any work runs, so operations requested by builders or hooks join the new
    // queue and wait instead of disturbing the loop over `due`.
    s.pending = keep;
    for (auto& p : due) {
        if (p.kind == PendingOp::Kind::Load) {
            if (!p.op->allowSceneActivation) {
                p.op->progress = 0.9f;
                // A load held back by its caller goes to the end of the queue and is tried again
                // next time; the operations after it still run.
                s.pending.push_back(p);
                continue;
            }
            p.op->progress = 0.9f;
            Build(p.name, p.mode);
            p.op->progress = 1.0f;
            p.op->isDone = true;
        } else {
            // The scene may be gone already, through a single load for instance; the operation
            // finishes either way.
            if (Scene* sc = GetSceneByName(p.name)) DestroyScene(sc);
            p.op->progress = 1.0f;
            p.op->isDone = true;
        }
    }
}

// Clears the queue first, then destroys from the back of the list. Unlike a single load, this
// takes the keep scene too.
void SceneManager::UnloadAll() {
    SceneState& s = S();
    s.pending.clear();
    while (!s.loaded.empty()) DestroyScene(s.loaded.back().get());
    s.active = nullptr;
}

}  // namespace ps
