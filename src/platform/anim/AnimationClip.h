// Animation clips: keyframed translation, rotation and scale of named transforms, plus timed
// events that call a method by name with a float. Clips are immutable assets shared by every
// animator that plays them.
#pragma once
#include <string>
#include <vector>

#include "platform/Math.h"

namespace ps {

enum class ChannelPath { Translation, Rotation, Scale };
enum class Interpolation { Linear, Step, CubicSpline };

/// Spherical interpolation of two quaternions stored xyzw, the short way round.
Vec4 SlerpXyzw(const Vec4& a, const Vec4& b, float t);

/// One animated property of one transform.
struct AnimationChannel {
    std::string target;                           ///< object name of the animated transform
    ChannelPath path = ChannelPath::Rotation;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;                     ///< seconds, ascending
    /// xyz for translation and scale, quaternion xyzw for rotation. Cubic splines hold three
    /// per key: in-tangent, value, out-tangent.
    std::vector<Vec4> values;

    /// The property's value at `seconds`, clamped to the first and last key.
    Vec4 Sample(float seconds) const;
};

/// Calls `method` on the animated object with `floatParameter` when playback passes `time`.
struct AnimationEvent {
    float time = 0.0f;          ///< seconds into the clip
    std::string method;
    float floatParameter = 0.0f;
};

struct AnimationClip {
    std::string name;                     ///< the name overrides swap it by ("walk_in")
    float length = 0.0f;                  ///< seconds
    std::vector<AnimationChannel> channels;
    std::vector<AnimationEvent> events;   ///< ascending by time

    /// Sorts events by time and sets `length` to the last key when it is shorter.
    void Finish();
};

}  // namespace ps
