// The needle shot after the aim: the hand drives the needle to the chosen point, the impact
// (sounds, ring, vibration, and on a painful miss the ouch and blood) follows 1.2 s later, and
// 2.0 s after that the stage flow takes over again.
#pragma once
#include <memory>

#include "platform/Audio.h"
#include "platform/Behaviour.h"
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace ps {

class GameMgr;
class Animator;

class NeedleCon : public Behaviour {
public:
    NeedleCon();

    // Set by the scene.
    Ref<GameMgr> gameMgr;
    std::shared_ptr<AudioClip> acHit;   ///< impact
    std::shared_ptr<AudioClip> acFx;    ///< played with the ring effect
    std::shared_ptr<AudioClip> acOuch;  ///< a miss that hits the body
    Ref<Transform> trNeedleMove;        ///< the rig's moving root; where it stands at start-up is rest
    Ref<Transform> trNeedlePoint;       ///< put at the impact point for the hand animation
    Ref<Animator> handAnimator;         ///< triggers "move", "move_fail", "out"

    Vec3 startPos{0.0f};   ///< rest position of trNeedleMove (world)
    Vec3 targetPos{0.0f};  ///< impact point: the chosen x, y at the target marker's depth
    bool bSky = false;     ///< the shot misses the body

    /// Starts the shot at `toPos` (its z is replaced by the marker's depth).
    void ShotNeedleNew(const Vec3& toPos, bool sky);
    /// Returns the hand to rest.
    void SetIdle();
    /// Withdraws a shot in flight (its impact and hand-over) and returns the hand to rest.
    void CancelShot();
    /// The tween-driven shot: the rig flies to `toPos` in 1 s, then the impact.
    void ShotNeedle(const Vec3& toPos);
    /// The impact feedback; called by name 1.2 s after ShotNeedleNew.
    void FinMove();
    /// Hands back to the stage flow; called by name 2.0 s after FinMove.
    void FinNeedleAni();

    static constexpr float kImpactDelaySeconds = 1.2f;
    static constexpr float kHandBackDelaySeconds = 2.0f;
    static constexpr int kWinVibrateMs = 150;
    static constexpr int kMissVibrateMs = 550;
    static constexpr int kVibrateAmplitude = 190;

    void OnFirstFrame() override;

private:
    void SetHandTrigger(const char* name);
    bool bShooting_ = false;  // from ShotNeedleNew until the hand is back at rest
};

}  // namespace ps
