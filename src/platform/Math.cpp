/*
 * Converts between quaternions and Euler angles in degrees, with one rotation order for both ways,
 * and tests vectors for NaN and infinity.
 */
#include "platform/Math.h"

#include <cmath>

namespace ps {

Quat QuatFromEuler(const Vec3& e) {
    const Vec3 r = glm::radians(e);
    const Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
    // The right factor acts first: z, then x, then y. EulerFromQuat depends on this order.
    return qy * qx * qz;
}

static float Wrap360(float deg) {
    float d = std::fmod(deg, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative such as -0.000001 plus 360 rounds to 360 in a float; this folds it to 0.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

Vec3 EulerFromQuat(const Quat& qIn) {
    // Decompose R = Ry * Rx * Rz.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // Column-major: m[col][row].
    const float sinX = -m[2][1];
    float x, y, z;
    // Near 90 degrees of x, y and z turn about the same axis and cannot be told apart, so the
    // other branch gives the whole turn to y.
    if (std::fabs(sinX) < 0.9999f) {
        x = std::asin(sinX);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        x = sinX > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace ps
