// The character scene's main camera: starts each stage at a fixed spot and can be carried
// along by the patient (made its child) for stretches of the walks.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace ps {

class CharCamCon : public Behaviour {
public:
    Ref<Transform> trChar;          ///< the patient; written by the director
    Ref<Transform> trMe;            ///< the camera's own transform
    Vec3 posEnter{-2, 1.3f, -3};    ///< start position, world; fixed at creation
    Vec3 posCenter{0, 1.3f, -3};    ///< where the close-up is meant to start, world

    /// Fixes both positions and puts the camera at posEnter, whatever the scene stored.
    void InitData();
    /// Makes the camera a child of the patient, keeping its world placement.
    void SetEnter();
    /// The same, for the walk-out.
    void SetWalkOut();

    void OnCreate() override { InitData(); }

    static constexpr Vec3 kPosEnter{-2, 1.3f, -3};
    static constexpr Vec3 kPosCenter{0, 1.3f, -3};

private:
    void AttachToChar();
};

}  // namespace ps
