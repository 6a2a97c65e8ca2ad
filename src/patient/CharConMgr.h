// The earlier patient director: drives a patient already placed in its character scene with
// tweens (walk in, turn to the front), pushes the main camera in and hands over to the stage
// flow with FinCharEnter. It covers only the first half of a stage and never registers with
// GameMgr, so the flow goes from the shot straight to the result panel.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Camera.h"
#include "platform/Coroutine.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Transform.h"
#include "platform/anim/Animator.h"

namespace ps {

class GameMgr;

class CharConMgr : public Behaviour {
public:
    CharConMgr();

    // Set in the character scene.
    Ref<Transform> trCharRoot;   ///< root of the placed patient
    Ref<Animator> charAnimator;  ///< the patient's animation component
    Ref<Camera> mainCam;         ///< pushed in for the close-up
    Ref<Transform> trEnter;      ///< entry marker; hidden at set-up
    Ref<Transform> trCenter;     ///< centre marker; hidden at set-up
    Ref<GameMgr> gameMgr;        ///< found by object name "GameMgr" when not set

    Vec3 posEnter{0.0f};     ///< world position of trEnter at set-up
    Vec3 posCenter{0.0f};    ///< world position of trCenter at set-up, all three components
    Vec3 posCamStart{0.0f};  ///< world position of mainCam at set-up
    Vec3 posCamTo{0.0f};     ///< close-up position: posCamStart + (0, 0, 0.8)

    /// Set-up each time the director is enabled; starts the walk-in.
    void InitData();
    /// Starts the walk-in again.
    void BeginCharAni();
    /// Completion action of the walk-in move: the turn to the front starts.
    void FinEnterWalk();
    /// Completion action of the turn: the push-in starts.
    void FinRotateFront();
    /// Kept for the scene; does nothing.
    void ShowWin();

    void OnEnable() override { InitData(); }

    // Timings, seconds; "real" ones ignore the time scale.
    static constexpr float kEnterWalkDelayReal = 0.5f;
    static constexpr float kEnterWalkSeconds = 1.2f;
    static constexpr float kStopDelayReal = 0.5f;
    static constexpr float kFrontTurnSeconds = 1.0f;
    static constexpr float kPushInSeconds = 1.0f;
    static constexpr float kCamBackReal = 2.0f;
    static constexpr Vec3 kPushIn{0, 0, 0.8f};
    static constexpr Vec3 kFrontRotation{0, 0, 0};

protected:
    Co CoCharAni_EnterWalk();
    Co CoCharAni_RotateFront();
    Co CoZoomIn();
};

}  // namespace ps
