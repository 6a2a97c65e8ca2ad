// A 2D box of `size` across, centred on `offset`, in the object's local units.
#pragma once
#include "platform/physics/Collider2D.h"

namespace ps {

class BoxCollider2D : public Collider2D {
public:
    Vec2 offset{0.0f};
    Vec2 size{1.0f};

protected:
    bool Contains(const Pose2D& pose, const Vec2& worldPoint) const override {
        return BoxShape2D{offset, size}.ContainsPoint(pose, worldPoint);
    }
};

}  // namespace ps
