// Vector and matrix types shared by the engine and the game.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace ps {

using Vec2 = glm::vec2;  ///< two floats: screen or world positions
using Vec3 = glm::vec3;  ///< three floats: positions, Euler degrees, scales
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// Colour with red, green, blue and alpha in 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

/// Euler degrees applied Z, then X, then Y (the engine's rotation order).
Quat QuatFromEuler(const Vec3& eulerDegrees);
/// The Euler degrees (each in 0..360) of a rotation, inverse of QuatFromEuler.
Vec3 EulerFromQuat(const Quat& q);
/// A widened Vec2 with z = 0.
inline Vec3 ToVec3(const Vec2& v) { return {v.x, v.y, 0.0f}; }
/// True when every component is a finite number.
bool IsFinite(const Vec3& v);

}  // namespace ps
