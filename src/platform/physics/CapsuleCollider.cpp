/*
 * Compares the capsule's four fields with copies from the last hand-out and describes a new shape
 * only when one differs or none is marked as handed out.
 */
#include "platform/physics/CapsuleCollider.h"

namespace ps {

Collider::ShapeState CapsuleCollider::UpdateShape(ShapeDesc& out) {
    if (handed_ && center == lastCenter_ && radius == lastRadius_ && height == lastHeight_ &&
        direction == lastDirection_)
        return ShapeState::Same;
    // Without refreshing these copies, later calls would keep reporting a change.
    handed_ = true;
    lastCenter_ = center;
    lastRadius_ = radius;
    lastHeight_ = height;
    lastDirection_ = direction;
    out = ShapeDesc::Capsule(radius, height, direction, center);
    return ShapeState::Changed;
}

}  // namespace ps
