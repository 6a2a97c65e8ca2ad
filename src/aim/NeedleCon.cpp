/*
 * Plays out a needle shot as a chain of delayed calls by name: ShotNeedleNew places the impact
 * point and triggers the hand, FinMove gives the impact feedback, and FinNeedleAni returns control
 * to GameMgr. The chain itself does not bring the hand back; that takes SetIdle or CancelShot.
 */
#include "aim/NeedleCon.h"

#include "feedback/FxMgr.h"
#include "feedback/HapticGate.h"
#include "feedback/SoundMgr.h"
#include "flow/GameMgr.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/anim/Animator.h"
#include "tween/Tween.h"

namespace ps {
namespace {

void PlaySfx(const std::shared_ptr<AudioClip>& clip) {
    if (SoundMgr* snd = SoundMgr::Instance()) snd->CallSfx(clip);
}

void PlayFx(FxMgr::fx which, const Vec3& pos) {
    if (FxMgr* fx = FxMgr::Instance()) fx->CallFx(which, pos);
}

}  // namespace

NeedleCon::NeedleCon() {
    // Invoke and TweenAction find these methods by string, so the names must match those used
    // below.
    Expose("FinMove", &NeedleCon::FinMove);
    Expose("FinNeedleAni", &NeedleCon::FinNeedleAni);
    Expose("SetIdle", &NeedleCon::SetIdle);
}

void NeedleCon::OnFirstFrame() {
    // Rest is recorded before a shot can move the rig; SetIdle puts it back there.
    if (Transform* t = trNeedleMove.Get())
        startPos = t->Position();
    else
        Log::Write(" NeedleCon: trNeedleMove is not set");
}

void NeedleCon::SetHandTrigger(const char* name) {
    if (Animator* a = handAnimator.Get())
        a->SetTrigger(name);
    else
        Log::Write(std::string(" NeedleCon: handAnimator is not set, no \"") + name + "\"");
}

void NeedleCon::ShotNeedleNew(const Vec3& toPos, bool sky) {
    const float z = gameMgr ? gameMgr->targetZ : toPos.z;
    if (!gameMgr) Log::Write(" NeedleCon: gameMgr is not set, keeping the point's own depth");
    targetPos = Vec3(toPos.x, toPos.y, z);
    if (Transform* p = trNeedlePoint.Get()) p->SetPosition(targetPos);
    bSky = sky;
    bShooting_ = true;
    SetHandTrigger(sky ? "move_fail" : "move");
    Invoke("FinMove", kImpactDelaySeconds);
}

void NeedleCon::FinMove() {
    PlaySfx(acHit);
    PlayFx(FxMgr::fx::ring, targetPos);
    PlaySfx(acFx);
    Log::Write("FInMove");
    // The result is read at impact, not at launch, so bNowWin must be settled by then. Without a
    // gameMgr the shot counts as a miss.
    const bool win = gameMgr && gameMgr->bNowWin;
    if (win) {
        HapticGate::HapticDur(kWinVibrateMs, kVibrateAmplitude);
    } else {
        HapticGate::HapticDur(kMissVibrateMs, kVibrateAmplitude);
        if (!bSky) {
            PlaySfx(acOuch);
            PlayFx(FxMgr::fx::blood, targetPos);
        }
    }
    Invoke("FinNeedleAni", kHandBackDelaySeconds);
}

void NeedleCon::FinNeedleAni() {
    if (GameMgr* gm = gameMgr.Get())
        gm->FinNeedleAni();
    else
        Log::Write(" NeedleCon: gameMgr is not set, nobody takes the stage back");
}

void NeedleCon::SetIdle() {
    bShooting_ = false;
    SetHandTrigger("out");
    if (Transform* t = trNeedleMove.Get()) t->SetPosition(startPos);
}

void NeedleCon::CancelShot() {
    CancelInvoke();
    // Pending calls are dropped first. The check keeps "out" from being triggered on a hand
    // already at rest.
    if (bShooting_) SetIdle();
}

void NeedleCon::ShotNeedle(const Vec3& toPos) {
    // Unlike ShotNeedleNew, this keeps the depth of toPos and leaves bSky as it was.
    targetPos = toPos;
    Transform* t = trNeedleMove.Get();
    if (!t) {
        Log::Write(" NeedleCon: trNeedleMove is not set");
        return;
    }
    Tween::MoveTo(t->gameObject(), TweenArgs{{"position", targetPos}, {"time", 1.0f}, {"easeType", EaseType::EaseInQuad}},
                  TweenAction{this, "FinMove"});
}

}  // namespace ps
