/*
 * Evaluates keyframe channels at a time in seconds and puts a filled clip in order. Sample clamps
 * outside the keys, otherwise finds the surrounding pair and steps, interpolates or runs a cubic
 * between them; rotations go through SlerpXyzw.
 */
#include "platform/anim/AnimationClip.h"

#include <algorithm>

namespace ps {
namespace {

Vec4 Lerp(const Vec4& a, const Vec4& b, float t, bool rotation) {
    if (!rotation) return a + (b - a) * t;
    return SlerpXyzw(a, b, t);
}

}  // namespace

Vec4 SlerpXyzw(const Vec4& a, const Vec4& b, float t) {
    const Quat qa(a.w, a.x, a.y, a.z);
    Quat qb(b.w, b.x, b.y, b.z);
    // A quaternion and its negation are the same rotation, so flipping one takes the shorter arc.
    if (glm::dot(qa, qb) < 0.0f) qb = -qb;
    const Quat r = glm::normalize(glm::slerp(qa, qb, t));
    return Vec4(r.x, r.y, r.z, r.w);
}

Vec4 AnimationChannel::Sample(float seconds) const {
    const size_t n = times.size();
    if (n == 0) return Vec4(0.0f);
    const bool cubic = interpolation == Interpolation::CubicSpline;
    const size_t stride = cubic ? 3 : 1;
    const size_t offset = cubic ? 1 : 0;
    // Too few values for the keys gives zero instead of reading past the end.
    if (values.size() < n * stride) return Vec4(0.0f);
    if (seconds <= times.front()) return values[offset];
    if (seconds >= times.back()) return values[(n - 1) * stride + offset];

    // The clamps above leave hi between 1 and n - 1. With keys 0, 1, 2 and seconds 1.0, hi is 2,
    // lo is 1 and t is 0.
    const size_t hi = size_t(std::upper_bound(times.begin(), times.end(), seconds) - times.begin());
    const size_t lo = hi - 1;
    const float span = times[hi] - times[lo];
    const float t = span > 0.0f ? (seconds - times[lo]) / span : 0.0f;
    const bool rotation = path == ChannelPath::Rotation;
    switch (interpolation) {
        case Interpolation::Step: return values[lo];
        case Interpolation::Linear: return Lerp(values[lo], values[hi], t, rotation);
        case Interpolation::CubicSpline: {
            const Vec4& p0 = values[lo * 3 + 1];
            // Tangents are per second, so the span scales them to the 0..1 range of t.
            const Vec4 m0 = values[lo * 3 + 2] * span;
            const Vec4& p1 = values[hi * 3 + 1];
            const Vec4 m1 = values[hi * 3 + 0] * span;
            const float t2 = t * t, t3 = t2 * t;
            Vec4 r = (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * p1 + (t3 - t2) * m1;
            if (rotation) {
                const float len = glm::length(r);
                if (len > 0.0f) r /= len;
            }
            return r;
        }
    }
    return values[lo];
}

void AnimationClip::Finish() {
    // Stable, so events at equal times keep their order.
    std::stable_sort(events.begin(), events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    for (const AnimationChannel& c : channels)
        if (!c.times.empty()) length = std::max(length, c.times.back());
}

}  // namespace ps
