// Flat shapes in the world's xy plane for point tests: circles and boxes. Plain maths, no library.
#pragma once
#include "platform/Math.h"

namespace ps {

/// Where a 2D shape stands: position in world xy, turn about z, scale along its own x and y.
struct Pose2D {
    Vec2 position{0.0f};
    float angleRadians = 0.0f;  ///< turn about z, from +x towards +y
    Vec2 scale{1.0f};
};

/// A circle around `offset`; the pose scales the radius by the larger of |scale.x| and |scale.y|.
struct CircleShape2D {
    Vec2 offset{0.0f};   ///< local units, scaled and turned with the pose
    float radius = 0.5f; ///< local units; a negative radius holds no point
    /// True when `worldPoint` lies inside or on the edge. A non-finite input is never inside.
    bool ContainsPoint(const Pose2D& pose, const Vec2& worldPoint) const;
};

/// A box of full `size` centred on `offset`, turned with the pose.
struct BoxShape2D {
    Vec2 offset{0.0f};
    Vec2 size{1.0f};
    /// True when `worldPoint` lies inside or on the edge. A non-finite input is never inside.
    bool ContainsPoint(const Pose2D& pose, const Vec2& worldPoint) const;
};

}  // namespace ps
