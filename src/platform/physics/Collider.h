// Base of the 3D colliders: a component whose shape stands in the process-wide collision world
// while it is enabled and its object is active. Poses follow the object's transform.
#pragma once
#include <cstdint>

#include "platform/Component.h"
#include "platform/physics/PhysicsWorld.h"

namespace ps {

class Collider : public Component {
public:
    bool isTrigger = false;  ///< reports entering colliders instead of being hit by rays
    /// Seen by ray casts alone: no trigger ever tests it (a baked body that only the aim's ray
    /// asks about), which spares the overlap tests against its many triangles.
    bool rayCastOnly = false;

    Collider() = default;
    /// Copies (instantiated templates) take the settings, not the place in the world.
    Collider(const Collider& o) : Component(o), isTrigger(o.isTrigger), rayCastOnly(o.rayCastOnly) {}
    ~Collider() override;

    /// True while the collider has a shape in the world (a mesh collider needs a mesh first).
    bool InWorld() const { return !id_.IsNull(); }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    enum class ShapeState { Same, Changed, None };
    /// Compares the component's settings with what it last handed over: `Changed` fills `out`
    /// with the new shape, `None` means it has none to offer (and is taken out of the world).
    virtual ShapeState UpdateShape(ShapeDesc& out) = 0;
    /// Forget what was handed over, so the next UpdateShape reports a change.
    virtual void ForgetShape() = 0;

private:
    friend class Physics;
    ColliderId id_;
    uint64_t userId_ = 0;  // 0 while not registered
    Pose lastPose_;
    int lastLayer_ = 0;
    bool lastTrigger_ = false;
    bool lastRayCastOnly_ = false;
};

}  // namespace ps
