// A box collider: `size` across, centred on `center`, both in the object's local units.
#pragma once
#include "platform/Math.h"
#include "platform/physics/Collider.h"

namespace ps {

class BoxCollider : public Collider {
public:
    Vec3 center{0.0f};
    Vec3 size{1.0f};  ///< full size along the local axes, before the object's scale

protected:
    ShapeState UpdateShape(ShapeDesc& out) override;
    void ForgetShape() override { handed_ = false; }

private:
    bool handed_ = false;
    Vec3 lastCenter_{0.0f}, lastSize_{0.0f};
};

}  // namespace ps
