// A 2D circle of `radius` around `offset`, in the object's local units.
#pragma once
#include "platform/physics/Collider2D.h"

namespace ps {

class CircleCollider2D : public Collider2D {
public:
    Vec2 offset{0.0f};
    float radius = 0.5f;  ///< scaled by the larger of the object's |scale.x| and |scale.y|

protected:
    bool Contains(const Pose2D& pose, const Vec2& worldPoint) const override {
        return CircleShape2D{offset, radius}.ContainsPoint(pose, worldPoint);
    }
};

}  // namespace ps
