/*
 * Aims by small corrections: each pass walks the chain from root to tip and turns every bone so
 * that the aim ray comes closer to the target, and several passes make up for bones disturbing
 * each other. Solve keeps the pose it found in source_ and the pose it left in written_, and
 * compares them with the bones at the next call to tell whether anything else has moved them. The
 * late step solves first and re-skins after, so the meshes show the solved pose.
 */
#include "platform/ik/AimChain.h"

#include <algorithm>
#include <cmath>

#include "platform/SceneObject.h"
#include "platform/ik/IKMath.h"
#include "platform/ik/Reskin.h"

namespace ps {

Transform* AimChain::Aimer() const {
    if (Transform* t = aimTransform.Get()) return t;
    return bones.empty() ? nullptr : bones.back().Get();
}

float AimChain::AngleToTarget() const {
    Transform* aimer = Aimer();
    if (!aimer) return 0.0f;
    const Vec3 dir = aimer->TransformDirection(axis);
    const Vec3 to = targetPosition - aimer->Position();
    // Without a usable direction the angle is 0, so 0 does not prove that the chain is on target.
    if (glm::length(dir) < 1e-6f || glm::length(to) < 1e-6f) return 0.0f;
    // Rounding can push the dot product just past 1, where acos would give NaN.
    const float c = std::clamp(glm::dot(glm::normalize(dir), glm::normalize(to)), -1.0f, 1.0f);
    return std::acos(c) * 180.0f / 3.14159265f;
}

void AimChain::Solve() {
    std::vector<Transform*> chain;
    for (const Ref<Transform>& r : bones) {
        Transform* t = r.Get();
        if (!t) return;  // a lost bone: leave the pose alone
        chain.push_back(t);
    }
    Transform* aimer = Aimer();
    if (chain.empty() || !aimer) return;
    // A changed bone count makes the remembered poses meaningless, so they start afresh.
    if (source_.size() != chain.size()) {
        source_.assign(chain.size(), Quat(1, 0, 0, 0));
        written_.assign(chain.size(), Quat(1, 0, 0, 0));
        wrote_ = false;
    }
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // An exact match means nobody wrote the bone since the last solve. Without putting it
        // back, a weight of 0.5 towards a 40 degree turn would give 20 degrees, then 30, then 35.
        if (wrote_ && chain[i]->LocalRotation() == written_[i]) chain[i]->SetLocalRotation(source_[i]);
        source_[i] = chain[i]->LocalRotation();
    }
    wrote_ = false;
    const float w = std::clamp(weight, 0.0f, 1.0f);
    // Comes after the poses are put back, so dropping the weight to 0 returns unanimated bones to
    // their found pose.
    if (!(w > 0.0f) || !IsFinite(targetPosition) || glm::length(axis) < 1e-6f) return;

    const std::size_t n = chain.size();
    for (int it = 0; it < std::max(1, iterations); ++it) {
        for (std::size_t i = 0; i < n; ++i) {
            // Each bone turns the aim ray towards the target about its own joint; the tip takes
            // the full correction, bones nearer the root a share, so the bend spreads along.
            const Vec3 pivot = chain[i]->Position();
            // Read again for each bone, because the turn just made has moved the aimer.
            const Vec3 origin = aimer->Position();
            const Vec3 dir = glm::normalize(aimer->TransformDirection(axis));
            const float reach = glm::length(targetPosition - origin);
            // The point on the aim ray as far out as the target; bringing it onto the target about
            // the pivot also allows for an aimer that sits away from the joint.
            const Vec3 aimPoint = origin + dir * reach;
            const Quat full = ik::FromTo(aimPoint - pivot, targetPosition - pivot);
            // With three bones the shares are 1/3, 2/3 and 1.
            const float share = static_cast<float>(i + 1) / static_cast<float>(n);
            const Quat step = glm::slerp(Quat(1, 0, 0, 0), full, share);
            chain[i]->SetRotation(glm::normalize(step * chain[i]->Rotation()));
        }
    }
    // The weight blends the whole solved pose against the pose found.
    for (std::size_t i = 0; i < n; ++i) {
        if (w < 1.0f) chain[i]->SetLocalRotation(glm::normalize(glm::slerp(source_[i], chain[i]->LocalRotation(), w)));
        // Read back from the bone, so that the exact comparison at the next solve is against what
        // it really holds.
        written_[i] = chain[i]->LocalRotation();
    }
    wrote_ = true;
}

void AimChain::OnLateFrame() {
    Solve();
    ReskinBelow(*gameObject());
}

}  // namespace ps
