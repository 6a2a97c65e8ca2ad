// Turns a chain of bones (spine to head, shoulder to gun) so that an axis of its last bone
// points at a target position. Solved after animation every frame (in the late step); the
// bones nearer the tip turn more. As with the limb solver, an unanimated pose is put back
// before each solve.
#pragma once
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace ps {

class AimChain : public Behaviour {
public:
    std::vector<Ref<Transform>> bones;  ///< root first; each an ancestor of the next
    Ref<Transform> aimTransform;        ///< what aims; the last bone when unset
    Vec3 axis{0, 0, 1};                 ///< the aiming axis in aimTransform's own space
    Vec3 targetPosition{0.0f};          ///< world position to aim at
    float weight = 0.0f;                ///< 0: as animated, 1: aimed straight at the target
    int iterations = 4;

    /// Solves the chain (the late step also re-skins the meshes below).
    void Solve();
    /// Angle in degrees between the aim axis and the direction to the target.
    float AngleToTarget() const;

    void OnLateFrame() override;

private:
    Transform* Aimer() const;
    std::vector<Quat> source_, written_;
    bool wrote_ = false;
};

}  // namespace ps
