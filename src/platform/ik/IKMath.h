// Small rotation helpers for the solvers, in world space.
#pragma once
#include "platform/Math.h"

namespace ps::ik {

/// The shortest rotation taking direction `from` onto direction `to` (neither need be unit
/// length). Identity when either is (nearly) zero; a half turn about some perpendicular axis
/// when they point apart.
Quat FromTo(const Vec3& from, const Vec3& to);

/// Where the middle joint of a two-bone chain goes so that the end reaches `target`.
/// `root` is the first joint, `upper` and `lower` the bone lengths, `bendDir` a direction
/// (perpendicular to root→target or not) towards which the middle joint bends. A target out
/// of reach stretches the chain straight towards it; one too close folds it as far as the
/// lengths allow.
Vec3 TwoBoneMidPosition(const Vec3& root, float upper, float lower, const Vec3& target, const Vec3& bendDir);

/// Any unit vector perpendicular to `v` (unit length expected).
Vec3 AnyPerpendicular(const Vec3& v);

}  // namespace ps::ik
