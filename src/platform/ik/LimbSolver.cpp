/*
 * Places the middle joint with TwoBoneMidPosition, turns the upper bone to bring it there, then
 * turns the middle bone to point the end at the target. Between calls it remembers the pose found,
 * the pose written and the plane of the bend, so calls build on each other.
 */
#include "platform/ik/LimbSolver.h"

#include <algorithm>

#include "platform/ik/IKMath.h"

namespace ps {
namespace {
constexpr float kTiny = 1e-6f;
}

bool LimbSolver::SetChain(Transform* upper, Transform* middle, Transform* end) {
    bone1 = upper;
    bone2 = middle;
    bone3 = end;
    wrote_ = false;
    // IsValid reads the members, so they are assigned first and cleared again when the chain is
    // refused.
    if (IsValid()) return true;
    bone1 = bone2 = bone3 = nullptr;
    return false;
}

bool LimbSolver::IsValid() const {
    Transform* a = bone1.Get();
    Transform* b = bone2.Get();
    Transform* c = bone3.Get();
    return a && b && c && b->Parent() == a && c->Parent() == b;
}

void LimbSolver::Solve() {
    if (!IsValid()) return;
    Transform* bones[2] = {bone1.Get(), bone2.Get()};
    // Put back the pose we found when nothing has written the bones since our last solve.
    for (int i = 0; i < 2; ++i) {
        // The exact comparison tells an untouched bone from one that animation has written, whose
        // new pose becomes the source.
        if (wrote_ && bones[i]->LocalRotation() == written_[i]) bones[i]->SetLocalRotation(source_[i]);
        source_[i] = bones[i]->LocalRotation();
    }
    wrote_ = false;
    const float w = std::clamp(positionWeight, 0.0f, 1.0f);
    if (!(w > 0.0f) || !IsFinite(targetPosition)) return;

    const Vec3 a = bones[0]->Position();
    const Vec3 b = bones[1]->Position();
    const Vec3 c = bone3->Position();
    const float upper = glm::length(b - a);
    const float lower = glm::length(c - b);
    if (upper < kTiny || lower < kTiny) return;
    // The weight moves the target, not the rotations: at 0.25 the end goes a quarter of the way
    // from where it is.
    const Vec3 target = c + (targetPosition - c) * w;

    Vec3 bendDir;
    if (Transform* goal = bendGoal.Get()) {
        bendDir = goal->Position() - a;
    } else {
        const Vec3 n = glm::cross(b - a, c - b);
        // A straight limb has no plane of its own, so the last known one is kept and the joint
        // does not flip sides. If there never was one, the bend falls back to the upper bone's
        // direction.
        if (glm::length(n) > kTiny) bendNormal_ = glm::normalize(n);
        const Vec3 toTarget = target - a;
        if (glm::length(bendNormal_) > 0.5f && glm::length(toTarget) > kTiny)
            bendDir = glm::cross(glm::normalize(toTarget), bendNormal_);
        else
            bendDir = b - a;
    }

    const Vec3 mid = ik::TwoBoneMidPosition(a, upper, lower, target, bendDir);
    bones[0]->SetRotation(ik::FromTo(b - a, mid - a) * bones[0]->Rotation());
    // Turning the upper bone has carried both joints along, so their positions are read again
    // before the second turn.
    const Vec3 b2 = bones[1]->Position();
    const Vec3 c2 = bone3->Position();
    // The end bone's own rotation is not set here, so it follows its parent.
    bones[1]->SetRotation(ik::FromTo(c2 - b2, target - b2) * bones[1]->Rotation());

    for (int i = 0; i < 2; ++i) written_[i] = bones[i]->LocalRotation();
    wrote_ = true;
}

}  // namespace ps
