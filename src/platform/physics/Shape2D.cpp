/*
 * Tests whether a world point lies in a circle or a box by carrying the point back into the
 * shape's own frame, where the comparison is axis-aligned. The pose's scale is left out of that
 * step and multiplied onto offset and size instead, so a zero scale never leads to a division.
 */
#include "platform/physics/Shape2D.h"

#include <algorithm>
#include <cmath>

namespace ps {

namespace {

bool Finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool Finite(const Pose2D& p) { return Finite(p.position) && Finite(p.scale) && std::isfinite(p.angleRadians); }

// The point in the pose's frame, before its scale: offsets and sizes then compare directly.
Vec2 ToLocalUnscaled(const Pose2D& pose, const Vec2& worldPoint) {
    const Vec2 d = worldPoint - pose.position;
    const float c = std::cos(pose.angleRadians), s = std::sin(pose.angleRadians);
    // The inverse turn: at 90 degrees a world offset of (0, 1) comes out as (1, 0).
    return {c * d.x + s * d.y, -s * d.x + c * d.y};
}

}  // namespace

bool CircleShape2D::ContainsPoint(const Pose2D& pose, const Vec2& worldPoint) const {
    if (!Finite(pose) || !Finite(worldPoint) || !Finite(offset) || !std::isfinite(radius) || radius < 0)
        return false;
    const Vec2 local = ToLocalUnscaled(pose, worldPoint);
    const float r = radius * std::max(std::fabs(pose.scale.x), std::fabs(pose.scale.y));
    const Vec2 d = local - offset * pose.scale;
    return glm::dot(d, d) <= r * r;
}

bool BoxShape2D::ContainsPoint(const Pose2D& pose, const Vec2& worldPoint) const {
    if (!Finite(pose) || !Finite(worldPoint) || !Finite(offset) || !Finite(size)) return false;
    const Vec2 d = ToLocalUnscaled(pose, worldPoint) - offset * pose.scale;
    // A mirrored pose has a negative scale; without abs the half size would be negative and hold
    // no point.
    const Vec2 half = glm::abs(size * pose.scale) * 0.5f;
    return std::fabs(d.x) <= half.x && std::fabs(d.y) <= half.y;
}

}  // namespace ps
