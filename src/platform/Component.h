// A component: a piece of data or behaviour attached to one scene object.
#pragma once
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Object.h"

namespace ps {

class SceneObject;
class Transform;
class Component;

/// Maps objects and components of a template to their copies while instantiating.
class CloneMap {
public:
    void Add(const Object* original, Object* copy) { map_[original] = copy; }
    /// The copy of `original`, or `original` itself when it lies outside the copied tree.
    template <class T>
    T* Map(T* original) const {
        if (!original) return nullptr;
        auto it = map_.find(original);
        return it == map_.end() ? original : static_cast<T*>(it->second);
    }
    template <class T>
    Ref<T> Map(const Ref<T>& r) const {
        return Ref<T>(Map(r.Get()));
    }
    /// As a reference visitor: points `r` at the copy of its target.
    template <class T>
    void operator()(Ref<T>& r) const {
        r = Map(r);
    }
    template <class T>
    void operator()(std::vector<Ref<T>>& refs) const {
        for (Ref<T>& r : refs) r = Map(r);
    }

private:
    std::unordered_map<const Object*, Object*> map_;
};

class Component : public Object {
public:
    Component() = default;
    Component(const Component& o) : Object(o), enabled_(o.enabled_) {}
    ~Component() override = default;

    SceneObject* gameObject() const { return owner_; }
    Transform& transform() const;

    /// Enabled flag; a disabled component gets no frame hooks. Toggling runs OnEnable/OnDisable.
    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool on);
    /// Enabled and its object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    /// Lifecycle hooks, also for engine components (colliders register with their world here).
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    /// Lists every reference to another object or component the component holds, once:
    /// `visit(field)` for each Ref (or vector of Refs). Instantiate calls it on the copies to
    /// point references into the template at the copied objects.
    virtual void VisitRefs(const CloneMap& visit) {}

    virtual bool IsBehaviour() const { return false; }

private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;       // OnCreate has run
    bool enableFired_ = false;   // OnEnable ran without a matching OnDisable
    bool destroyed_ = false;     // Destroy requested
    std::function<std::unique_ptr<Component>(const Component&)> cloneFn_;
};

}  // namespace ps
