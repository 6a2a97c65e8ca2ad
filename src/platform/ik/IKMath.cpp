/*
 * The geometry behind the limb and aim solvers: plain functions without state, which replace
 * degenerate input, such as zero lengths or opposite directions, by a usable rotation or direction
 * before it can turn into NaN.
 */
#include "platform/ik/IKMath.h"

#include <algorithm>
#include <cmath>

namespace ps::ik {
namespace {
constexpr float kTiny = 1e-6f;
}

Vec3 AnyPerpendicular(const Vec3& v) {
    // Cross with the world axis least aligned with v.
    const Vec3 a = std::abs(v.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    // The 0.9 test keeps the two vectors well apart, so the cross product of a unit `v` has a
    // length worth normalizing.
    return glm::normalize(glm::cross(v, a));
}

Quat FromTo(const Vec3& from, const Vec3& to) {
    const float lf = glm::length(from), lt = glm::length(to);
    if (lf < kTiny || lt < kTiny) return Quat(1, 0, 0, 0);
    const Vec3 a = from / lf, b = to / lt;
    const float c = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
    // Near 0 and 180 degrees the cross product below is too short to give an axis, so both ends
    // are handled apart.
    if (c > 1.0f - 1e-7f) return Quat(1, 0, 0, 0);
    if (c < -1.0f + 1e-6f) return glm::angleAxis(3.14159265358979f, AnyPerpendicular(a));
    return glm::angleAxis(std::acos(c), glm::normalize(glm::cross(a, b)));
}

Vec3 TwoBoneMidPosition(const Vec3& root, float upper, float lower, const Vec3& target, const Vec3& bendDir) {
    Vec3 toTarget = target - root;
    float d = glm::length(toTarget);
    // A target on the root has no direction; one perpendicular to the bend is taken, so the bend
    // survives the projection below.
    const Vec3 dir = d > kTiny ? toTarget / d : AnyPerpendicular(glm::length(bendDir) > kTiny ? glm::normalize(bendDir) : Vec3(0, 1, 0));
    // The reachable distances; the root-to-mid angle then follows from the law of cosines.
    d = std::clamp(d, std::abs(upper - lower), upper + lower);
    // Only the part of bendDir across the line to the target counts; when nothing is left, any
    // side will do.
    Vec3 bend = bendDir - glm::dot(bendDir, dir) * dir;
    bend = glm::length(bend) > kTiny ? glm::normalize(bend) : AnyPerpendicular(dir);
    float cosA = 1.0f;
    // For lengths 3 and 4 and a target 5 away, cosA = (9 + 25 - 16) / 30 = 0.6 and sinA = 0.8: the
    // joint lies 1.8 along the line and 2.4 to the side, which is 4 from the target.
    if (upper > kTiny && d > kTiny) cosA = (upper * upper + d * d - lower * lower) / (2.0f * upper * d);
    cosA = std::clamp(cosA, -1.0f, 1.0f);
    const float sinA = std::sqrt(std::max(0.0f, 1.0f - cosA * cosA));
    return root + upper * (cosA * dir + sinA * bend);
}

}  // namespace ps::ik
