// The red target marker: on every activation its circle shrinks from scale 10 to the stage's
// size and, a second of real time later, its outer ring starts turning until stopped.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Coroutine.h"
#include "platform/Mesh.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace ps {

class GameMgr;

class TargetPosImage : public Behaviour {
public:
    TargetPosImage();

    Ref<GameMgr> gameMgr;     ///< found on "GameMgr" at activation when the scene leaves it unset
    Ref<MeshRenderer> imgMy;  ///< the red circle; its local scale carries the size
    Ref<Transform> trLineOut; ///< the outer ring; carries its own renderer and turns about z

    /// Shows circle and ring, starts the shrink and, after 1 s of real time, the turning.
    void ShowFx();
    /// Stops the ring where it stands.
    void StopRotate();
    /// Hides circle and ring and stops the turning; the object stays active.
    void HideTargetCircle();
    /// Hides the marker's images and stops the shrink, the ring and the ring's pending start.
    void CancelFx();
    /// The stage's circle scale: 2.0 - 0.05 n up to stage 20, then 1.0 - 0.01 (n - 20), at least 0.7.
    float GetToScale();
    /// The circle's scale once shrunk at stage `n` (what GetToScale gives, without the log line).
    static float ScaleForStage(int n);
    /// Per-step method of the shrink: circle scale = num / 100.
    void ChangeFx(int num);

    static constexpr float kShrinkSeconds = 0.5f;
    static constexpr float kRingDelaySeconds = 1.0f;  ///< real time
    static constexpr float kRingTurnSeconds = 5.0f;   ///< one full turn

    void OnEnable() override;

private:
    Co CoShowFx();
    MeshRenderer* RingImage() const;
};

}  // namespace ps
