// Limb solvers for a biped's hands and feet, solved after animation every frame (in the late
// step), in the order left hand, right hand, left foot, right foot.
#pragma once
#include "platform/Behaviour.h"
#include "platform/ik/LimbSolver.h"

namespace ps {

class BipedLimbs : public Behaviour {
public:
    LimbSolver leftHand, rightHand, leftFoot, rightFoot;

    /// Sets the four chains from the bones named L_/R_UpperArm, LowerArm, Hand and
    /// L_/R_UpperLeg, LowerLeg, Foot below `root`. False when a chain is missing (it stays unset).
    bool FindBones(Transform& root);
    /// Solves the four limbs (the late step also re-skins the meshes below).
    void SolveAll();

    void OnLateFrame() override;
};

}  // namespace ps
