// A capsule collider: `height` end to end along `direction`, caps of `radius`, in local units.
#pragma once
#include "platform/Math.h"
#include "platform/physics/Collider.h"

namespace ps {

class CapsuleCollider : public Collider {
public:
    Vec3 center{0.0f};
    float radius = 0.5f;
    float height = 2.0f;          ///< including both caps; below 2 x radius the capsule is a sphere
    Axis direction = Axis::Y;     ///< the local axis it lies along

protected:
    ShapeState UpdateShape(ShapeDesc& out) override;
    void ForgetShape() override { handed_ = false; }

private:
    bool handed_ = false;
    Vec3 lastCenter_{0.0f};
    float lastRadius_ = 0, lastHeight_ = 0;
    Axis lastDirection_ = Axis::Y;
};

}  // namespace ps
