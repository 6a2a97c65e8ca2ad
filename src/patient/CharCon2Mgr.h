// Directs the patient of one stage in the character scene: builds it from the catalogue,
// walks it in, turns it to the front, closes the zoom camera in and hands over to the stage
// flow; after the shot zooms back out, lets the patient react, turns it away and walks it
// out, then tells the stage flow the stage is over. Each step ends by starting the next;
// some links come from outside (the centre trigger, the stage flow, the patient).
#pragma once
#include <memory>

#include "platform/Behaviour.h"
#include "platform/Camera.h"
#include "platform/Coroutine.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/Transform.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorOverrideController.h"

namespace ps {

class GameMgr;
class CharCon2;
class CharCamCon;
class NavAgent;

class CharCon2Mgr : public Behaviour {
public:
    CharCon2Mgr();

    Ref<GameMgr> gameMgr;           ///< found by object name "GameMgr" when not set
    // Set in the character scene.
    Ref<Camera> mainCam;            ///< carries CharCamCon
    Ref<Camera> zoomCam;            ///< the close-up camera; on only during the close-up
    Ref<Transform> trCharRootNew;   ///< parent of the patient
    Ref<Transform> trEnter;         ///< entry marker; its box collider is the exit trigger
    Ref<Transform> trCenter;        ///< centre marker; its height and depth end the walk-in

    // From the catalogue and the instantiated patient.
    Ref<SceneObject> charModel;
    std::shared_ptr<const AnimatorOverrideController> charController;
    Ref<Transform> trChar;
    Ref<Animator> charAnimator;
    Ref<CharCon2> charCon;

    Vec3 posEnter{0.0f};            ///< world position of trEnter at set-up
    Vec3 posCenter{0.0f};           ///< walk-in destination; x is always 0
    Vec3 posCamStart{0.0f};         ///< where the close-up starts and ends, world
    Vec3 posCamZoom{0.0f};          ///< close-up position of the zoom camera, world
    float sizeCamStart = 0.0f;      ///< main camera's orthographic size at set-up
    float sizeCamZoom = 0.0f;       ///< zoom camera's orthographic size at set-up
    bool bSickMotion = false;       ///< the patient moves with the sick-motion layer
    bool bWin = false;              ///< outcome of the shot, set before the zoom-out starts

    /// Set-up each time the director is enabled: makes the patient, registers with GameMgr
    /// and starts the walk-in.
    virtual void InitData();
    /// Builds the patient from charModel and charController; false when it could not.
    bool MakeCharacter();
    /// Starts the walk-in again.
    void BeginCharAni();
    /// The centre trigger was reached: the walk-in is over.
    void FinEnterWalk();
    /// Completion action of the turn to the front: the close-up starts.
    void FinRotateFront();
    /// Bakes the patient's body for the aim's body test.
    void CreateMeshCollider();
    /// Per-step method of the zoom-out size tween.
    void ChangeOrthoSize(float value);
    /// Sets bWin and starts the zoom-out.
    void CallReaction(bool win);
    /// Zoom-out and reaction after the shot; started by GameMgr on this object.
    virtual Co CoZoomOut(bool win);
    /// The patient's reaction is over: it turns away.
    void FinShowReaction();
    /// Completion action of the turn away: walk-out and camera release.
    void FinRotate4Out();

    void OnEnable() override { InitData(); }

    // Timings, seconds; "real" ones ignore the time scale.
    static constexpr float kEnterWalkDelayReal = 0.5f;
    static constexpr float kStopDelayReal = 0.5f;
    static constexpr float kFrontMoveSeconds = 0.5f;
    static constexpr float kFrontTurnSeconds = 1.0f;
    static constexpr float kZoomHoldSeconds = 2.0f;
    static constexpr float kZoomMoveSeconds = 1.0f;
    static constexpr float kMeshColliderDelaySeconds = 3.0f;
    static constexpr float kZoomOutDelaySeconds = 0.5f;
    static constexpr float kZoomOutMoveSeconds = 1.0f;
    static constexpr float kZoomOutSwapReal = 1.5f;
    static constexpr float kTurnAwayDelayReal = 0.3f;
    static constexpr float kTurnAwaySeconds = 0.5f;
    static constexpr float kWalkOutReal = 2.5f;
    static constexpr float kCameraReleaseSeconds = 2.0f;
    static constexpr float kWinWalkOutSpeed = 0.95f;
    // The walk-in's bound: several times the walk at the slowest stride any patient takes,
    // in game time (Skip shortens the walk and the bound alike).
    static constexpr float kWalkInSlowestSpeed = 0.6f;  ///< m/s
    static constexpr float kWalkInBoundFactor = 3.0f;
    static constexpr float kWalkInMinBoundSeconds = 3.0f;
    /// Game seconds the walk-in may take before the patient is put at the centre.
    float WalkInBoundSeconds() const;
    static constexpr Vec3 kFrontRotation{0, 180, 0};
    static constexpr Vec3 kOutRotation{0, 270, 0};

protected:
    Co CoCharAni_EnterWalk();
    Co CoCharAni_RotateFront();
    Co CoZoomIn();
    Co CoRotate4Out();
    Co CoWalkOut();
    Co CoEndCameraParent();

private:
    CharCamCon* CamCon() const;
    NavAgent* CharNav() const;
    void OfferWayOn();
    void PlaceAtCentre(float boundSeconds);
    int walkIn_ = 0;              // walk-ins started; only the latest one's bound counts
    bool bCentreReached_ = false;
};

}  // namespace ps
