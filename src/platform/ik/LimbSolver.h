// A two-bone limb (upper arm, forearm, hand; or thigh, shin, foot) turned so that its end
// reaches a target position. Solved after animation has written the pose; when nothing
// animates the bones, the pose the solver found the bones in is put back before each solve, so
// weights below 1 do not creep towards the target frame after frame.
#pragma once
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace ps {

class LimbSolver {
public:
    Ref<Transform> bone1;     ///< upper bone, the limb's root joint
    Ref<Transform> bone2;     ///< middle joint (elbow, knee)
    Ref<Transform> bone3;     ///< end (hand, foot); only its position is solved
    Ref<Transform> bendGoal;  ///< optional: the middle joint bends towards it
    Vec3 targetPosition{0.0f};  ///< world position the end reaches
    float positionWeight = 0.0f;  ///< 0: the pose as animated, 1: the end at the target

    /// Sets the three bones; false (bones unset) when any is null or they do not form a chain.
    bool SetChain(Transform* upper, Transform* middle, Transform* end);
    /// The bones are set and each is the parent of the next.
    bool IsValid() const;
    /// Turns bone1 and bone2 for this frame's pose.
    void Solve();

private:
    Vec3 bendNormal_{0.0f};  // the limb's plane, remembered for straight poses
    Quat source_[2]{Quat(1, 0, 0, 0), Quat(1, 0, 0, 0)};
    Quat written_[2]{Quat(1, 0, 0, 0), Quat(1, 0, 0, 0)};
    bool wrote_ = false;
};

}  // namespace ps
