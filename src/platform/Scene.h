// A loaded scene: owns its objects; roots in order.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/SceneObject.h"

namespace ps {

class SceneObject;
class Transform;

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    const std::vector<Transform*>& Roots() const { return roots_; }
    /// Depth-first over every object, in hierarchy order.
    std::vector<SceneObject*> AllObjects() const;
    /// True while a builder fills the scene: hooks wait until it is done.
    bool IsBuilding() const { return building_; }
    bool IsUnloading() const { return unloading_; }
    /// Engine use.
    void SetBuilding(bool on) { building_ = on; }
    void MarkUnloading() { unloading_ = true; }

private:
    friend class SceneObject;
    friend class Transform;
    friend class SceneManager;
    friend class Engine;
    SceneObject* Adopt(std::unique_ptr<SceneObject> obj);
    std::unique_ptr<SceneObject> Release(SceneObject* obj);

    std::string name_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Transform*> roots_;
    bool building_ = false;
    bool unloading_ = false;
};

}  // namespace ps
