// A scene object: name, tag, layer, active flag, a transform and its components.
#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Component.h"
#include "platform/Transform.h"

namespace ps {

class Scene;

class SceneObject : public Object {
public:
    SceneObject(const std::string& name, Scene* scene);
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    bool ActiveSelf() const { return activeSelf_; }
    /// Active itself and every ancestor active.
    bool ActiveInHierarchy() const;
    /// Activating runs creation and enable hooks below; deactivating disables behaviours
    /// and stops their timed sequences.
    void SetActive(bool active);
    bool CompareTag(const std::string& t) const { return tag == t; }

    /// Adds a component; on a live active object its OnCreate and OnEnable run at once.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        if constexpr (std::is_copy_constructible_v<T>) {
            c->cloneFn_ = [](const Component& src) -> std::unique_ptr<Component> {
                return std::make_unique<T>(static_cast<const T&>(src));
            };
        }
        AttachComponent(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    /// On this object and its descendants, depth-first in hierarchy order; inactive
    /// objects are skipped unless `includeInactive`.
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        CollectInChildren<T>(this, includeInactive, out);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) {
        auto all = GetComponentsInChildren<T>(includeInactive);
        return all.empty() ? nullptr : all.front();
    }
    template <class T>
    T* GetComponentInParent() {
        for (Transform* t = &transform_; t; t = t->Parent())
            if (T* c = t->gameObject()->GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    /// Calls method `name` on every behaviour of this object that exposes it.
    /// False when none does.
    bool SendMessage(const std::string& method, const CallArg& arg = {});

    /// Engine use: runs hooks on every component below whose effective activity changed.
    void PropagateActivation(bool nowActive);
    /// Engine use: sets the flag without running hooks (copies under construction).
    void SetActiveFlagForCopy(bool on) { activeSelf_ = on; }

    /// Active itself and every ancestor up to (and including) `top`.
    bool ActiveSelfChain(const SceneObject* top) const {
        for (const Transform* t = &transform_; t; t = t->Parent()) {
            if (!t->gameObject()->activeSelf_) return false;
            if (t->gameObject() == top) break;
        }
        return true;
    }

    /// True once Destroy has been asked for this object or an ancestor.
    bool IsDestroyed() const { return destroyed_; }

    // Creation and lookup.
    /// New active object; under `parent` (in the parent's scene) or a root of `scene`
    /// (the active scene when null).
    static SceneObject* Create(const std::string& name, Transform* parent = nullptr, Scene* scene = nullptr);
    /// Copies a template tree under `parent` keeping its local placement; the copy is active
    /// when the template's root was active or `forceActive`.
    static SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr, bool forceActive = true);
    /// Removes the object, its children and their components at the end of the frame.
    static void Destroy(SceneObject* obj);
    static void Destroy(Component* c);
    /// First active object with this name across the loaded scenes, in load and hierarchy order.
    static SceneObject* Find(const std::string& name);
    /// Keeps a root object across single scene loads.
    static void DontDestroyOnLoad(SceneObject* obj);

private:
    friend class Scene;
    friend class Engine;
    friend class Transform;
    void AttachComponent(std::unique_ptr<Component> c);
    template <class T>
    static void CollectInChildren(SceneObject* o, bool includeInactive, std::vector<T*>& out) {
        if (!includeInactive && !o->ActiveInHierarchy()) return;
        for (auto& c : o->components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* ch : o->transform_.Children()) CollectInChildren<T>(ch->gameObject(), includeInactive, out);
    }
    // Moves this object and its descendants into another scene.
    void MoveToScene(Scene* target);

    Scene* scene_;
    Transform transform_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace ps
