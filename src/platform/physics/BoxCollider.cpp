/*
 * Hands out a new box, as half extents, only when centre or size changed or ForgetShape cleared
 * handed_.
 */
#include "platform/physics/BoxCollider.h"

namespace ps {

Collider::ShapeState BoxCollider::UpdateShape(ShapeDesc& out) {
    if (handed_ && center == lastCenter_ && size == lastSize_) return ShapeState::Same;
    handed_ = true;
    lastCenter_ = center;
    lastSize_ = size;
    out = ShapeDesc::Box(size * 0.5f, center);
    return ShapeState::Changed;
}

}  // namespace ps
