// Test bench: key P sends the right hand of a biped's limb solver to trCube; key W switches
// that solver's position weight between 0 and 1.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/Transform.h"
#include "platform/anim/Animator.h"
#include "platform/ik/AimChain.h"
#include "platform/ik/BipedLimbs.h"

namespace ps {

class TestIK : public Behaviour {
public:
    TestIK();

    // Set by the scene.
    Ref<BipedLimbs> bik;
    Ref<Animator> charAnimator;
    Ref<Transform> trCube;  ///< the target object
    Ref<AimChain> aimIk;

    /// The right hand reaches for the cube.
    void SetHandTarget();
    /// Position weight: 0 when it is exactly 1, else 1.
    void ToggleHandWeight();
    /// The aim solver aims at the cube. Nothing calls it; it is exposed by name.
    void ChangeAimWeight();

    void OnFrame() override;
};

}  // namespace ps
