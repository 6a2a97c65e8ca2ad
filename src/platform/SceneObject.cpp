/*
 * Carries objects through their life: creation in a scene, component hooks, messages, copying,
 * moving between scenes and queued destruction. Hooks depend on the state of the whole parent
 * chain, and PropagateActivation brings a subtree in line when that state changes. While a scene
 * is marked as building, flags and components are stored without running hooks, and whoever clears
 * the mark propagates afterwards. Hooks can change components and the hierarchy, so the loops here
 * use indices or copied lists.
 */
#include "platform/SceneObject.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneManager.h"

namespace ps {

SceneObject::SceneObject(const std::string& n, Scene* scene) : name(n), scene_(scene), transform_(this) {}

SceneObject::~SceneObject() = default;

// One inactive object anywhere up the parent chain is enough to make this false.
bool SceneObject::ActiveInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->Parent())
        if (!t->gameObject()->activeSelf_) return false;
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    const bool was = ActiveInHierarchy();
    activeSelf_ = active;
    const bool now = ActiveInHierarchy();
    // Hooks run only when the effective state changes: switching on a child of an inactive parent
    // just stores the flag, and the parent's own activation picks it up later.
    if (was != now && scene_ && !scene_->IsBuilding()) PropagateActivation(now);
}

void SceneObject::PropagateActivation(bool nowActive) {
    if (destroyed_) return;
    // Index loops: hooks may add components or objects.
    if (nowActive) {
        for (size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            if (c->destroyed_) continue;
            // OnCreate runs once, before the first OnEnable, and also for a disabled component.
            // The flag is set before the call so that a nested activation does not repeat it.
            if (!c->created_) {
                c->created_ = true;
                c->OnCreate();
            }
            // Tested after OnCreate, which may have disabled the component or deactivated the
            // object. enableFired_ also skips components a hook added, as AttachComponent has
            // already enabled them.
            if (i < components_.size() && c->enabled_ && !c->enableFired_ && ActiveInHierarchy()) {
                c->enableFired_ = true;
                c->OnEnable();
            }
        }
    } else {
        for (size_t i = 0; i < components_.size(); ++i) {
            Component* c = components_[i].get();
            // OnDisable pairs with an earlier OnEnable, so a component that was not enabled gets
            // none. Its sequences are stopped regardless.
            if (c->enableFired_) {
                c->enableFired_ = false;
                c->OnDisable();
            }
            if (c->IsBehaviour()) Engine::StopSequences(static_cast<Behaviour*>(c));
        }
        Engine::NotifyObject(*this, false);
    }
    const std::vector<Transform*> kids = transform_.Children();
    for (Transform* k : kids) {
        SceneObject* o = k->gameObject();
        // A child that is switched off itself stays untouched. The hierarchy check stops the walk
        // when a hook has flipped the state back in the meantime.
        if (o->activeSelf_ && o->ActiveInHierarchy() == nowActive) o->PropagateActivation(nowActive);
    }
}

// The owner is set and the component stored before any hook runs, so the hook can reach its
// object. On an inactive object or in a scene being built, the hooks wait for PropagateActivation.
void SceneObject::AttachComponent(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    components_.push_back(std::move(c));
    if (ActiveInHierarchy() && !destroyed_ && scene_ && !scene_->IsBuilding()) {
        raw->created_ = true;
        raw->OnCreate();
        if (raw->enabled_ && !raw->enableFired_ && !raw->destroyed_) {
            raw->enableFired_ = true;
            raw->OnEnable();
        }
    }
}

// Calls every live behaviour that exposes the method, disabled ones included, and returns whether
// there was one. The size is read again each round, so a behaviour added by a call is reached too.
bool SceneObject::SendMessage(const std::string& method, const CallArg& arg) {
    bool any = false;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_ || !c->IsBehaviour()) continue;
        auto* b = static_cast<Behaviour*>(c);
        if (b->Exposes(method)) {
            b->Call(method, arg);
            any = true;
        }
    }
    return any;
}

// Transfers ownership of the whole subtree but leaves the root lists alone; DontDestroyOnLoad
// detaches and attaches around it for that reason.
void SceneObject::MoveToScene(Scene* target) {
    if (scene_ == target) return;
    std::vector<SceneObject*> subtree;
    std::vector<Transform*> stack{&transform_};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        subtree.push_back(t->gameObject());
        for (Transform* c : t->Children()) stack.push_back(c);
    }
    for (SceneObject* o : subtree) {
        // Must come before scene_ changes, since the old scene is the one that gives up ownership.
        auto owned = o->scene_->Release(o);
        o->scene_ = target;
        target->Adopt(std::move(owned));
    }
}

SceneObject* SceneObject::Create(const std::string& name, Transform* parent, Scene* scene) {
    // A parent overrides the scene passed in, so a child shares its parent's scene. Without
    // either, the active scene is used, then a new one.
    if (parent) scene = parent->gameObject()->scene();
    if (!scene) scene = SceneManager::ActiveScene();
    if (!scene) scene = SceneManager::CreateScene("Untitled");
    SceneObject* obj = scene->Adopt(std::make_unique<SceneObject>(name, scene));
    obj->transform_.Attach(parent, -1);
    return obj;
}

namespace {
// Copies objects and transforms only, noting each pair in `map`; Instantiate adds the components.
// Children get their active flag here, while the root's is set by Instantiate.
SceneObject* CopyTree(const SceneObject& src, Transform* parent, Scene* scene, CloneMap& map) {
    SceneObject* obj = SceneObject::Create(src.name, parent, scene);
    obj->tag = src.tag;
    obj->layer = src.layer;
    obj->transform().SetLocalPosition(src.transform().LocalPosition());
    obj->transform().SetLocalEulerAngles(src.transform().LocalEulerAngles());
    obj->transform().SetLocalRotation(src.transform().LocalRotation());
    obj->transform().SetLocalScale(src.transform().LocalScale());
    map.Add(&src, obj);
    map.Add(&src.transform(), &obj->transform());
    for (const Transform* child : src.transform().Children()) {
        SceneObject* c = CopyTree(*child->gameObject(), &obj->transform(), scene, map);
        c->SetActiveFlagForCopy(child->gameObject()->ActiveSelf());
    }
    return obj;
}
}  // namespace

SceneObject* SceneObject::Instantiate(const SceneObject& original, Transform* parent, bool forceActive) {
    Scene* scene = parent ? parent->gameObject()->scene() : SceneManager::ActiveScene();
    if (!scene) scene = SceneManager::CreateScene("Untitled");
    // Build inactive so no hook runs before every reference is remapped.
    const bool wasBuilding = scene->building_;
    scene->building_ = true;
    CloneMap map;
    SceneObject* root = CopyTree(original, parent, scene, map);
    std::vector<Component*> made;
    // Components after the whole tree exists, so references can be remapped.
    std::vector<std::pair<const SceneObject*, SceneObject*>> pairs;
    std::vector<const Transform*> stack{&original.transform()};
    while (!stack.empty()) {
        const Transform* t = stack.back();
        stack.pop_back();
        const SceneObject* so = t->gameObject();
        SceneObject* copy = map.Map(const_cast<SceneObject*>(so));
        for (auto& c : so->components_) {
            if (c->destroyed_) continue;
            // The component is left out of the copy, but the rest of the tree is still made.
            if (!c->cloneFn_) {
                Log::Write("Instantiate: a component of '" + so->name + "' cannot be copied; skipped");
                continue;
            }
            auto dup = c->cloneFn_(*c);
            // Handed on so that the copy can itself be copied.
            dup->cloneFn_ = c->cloneFn_;
            dup->owner_ = copy;
            // The original may have run its hooks already; cleared flags let the copy run its own.
            dup->created_ = dup->enableFired_ = dup->destroyed_ = false;
            map.Add(c.get(), dup.get());
            made.push_back(dup.get());
            copy->components_.push_back(std::move(dup));
        }
        for (const Transform* ch : t->Children()) stack.push_back(ch);
    }
    // Done after all components are in the map, so a reference to one copied later is remapped as
    // well.
    for (Component* c : made) c->VisitRefs(map);
    root->activeSelf_ = forceActive ? true : original.activeSelf_;
    scene->building_ = wasBuilding;
    // Inside a build nothing runs here; Build propagates from the roots once the builder returns.
    if (!wasBuilding && root->ActiveInHierarchy()) root->PropagateActivation(true);
    return root;
}

// Only queues the object, so it still exists when this returns. Null is ignored.
void SceneObject::Destroy(SceneObject* obj) {
    if (obj) Engine::QueueDestroy(obj);
}
void SceneObject::Destroy(Component* c) {
    if (c) Engine::QueueDestroy(c);
}

namespace {
// Searches depth-first, parent before children. An inactive or destroyed object hides its whole
// subtree, even active children with the right name.
SceneObject* FindIn(Transform* t, const std::string& name) {
    SceneObject* o = t->gameObject();
    if (!o->ActiveSelf() || o->IsDestroyed()) return nullptr;
    if (o->name == name) return o;
    for (Transform* c : t->Children())
        if (SceneObject* f = FindIn(c, name)) return f;
    return nullptr;
}
}  // namespace

// The first match wins, in load order with the keep scene ahead. Scenes still being built are not
// searched.
SceneObject* SceneObject::Find(const std::string& name) {
    for (Scene* s : SceneManager::Loaded()) {
        if (s->IsBuilding()) continue;
        for (Transform* r : s->Roots())
            if (SceneObject* f = FindIn(r, name)) return f;
    }
    return nullptr;
}

void SceneObject::DontDestroyOnLoad(SceneObject* obj) {
    if (!obj) return;
    if (obj->transform_.Parent()) {
        Log::Write("DontDestroyOnLoad only works for root objects: " + obj->name);
        return;
    }
    Scene* keep = SceneManager::KeepScene();
    if (obj->scene_ == keep) return;
    // Detached while still in the old scene and attached again once scene_ is the keep scene, so
    // the object does not remain a root of the scene it left.
    obj->transform_.Detach();
    obj->MoveToScene(keep);
    obj->transform_.Attach(nullptr, -1);
}

}  // namespace ps
