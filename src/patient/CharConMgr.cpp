/*
 * Plays a patient's entrance as a chain in which one step starts the next: InitData reads the
 * marker and camera positions, CoCharAni_EnterWalk moves the root to posCenter, FinEnterWalk
 * starts the turn and FinRotateFront the camera push-in. The tweens' completion actions link the
 * steps, so a coroutine that finds no character root returns early and the chain ends there. The
 * later steps use the positions InitData stored, so it has to run before them.
 */
#include "patient/CharConMgr.h"

#include <string>

#include "flow/GameMgr.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "tween/Tween.h"

namespace ps {

namespace {

void Missing(const char* what) { Log::Write(std::string(" CharConMgr: ") + what + " is not set"); }

}  // namespace

CharConMgr::CharConMgr() {
    Expose("BeginCharAni", &CharConMgr::BeginCharAni);
    Expose("FinEnterWalk", &CharConMgr::FinEnterWalk);
    Expose("FinRotateFront", &CharConMgr::FinRotateFront);
    Expose("ShowWin", &CharConMgr::ShowWin);
}

void CharConMgr::InitData() {
    if (!gameMgr) {
        SceneObject* o = SceneObject::Find("GameMgr");
        gameMgr = o ? o->GetComponent<GameMgr>() : nullptr;
    }
    if (Transform* enter = trEnter.Get()) {
        posEnter = enter->Position();
        // The position is read first and the marker hidden afterwards. Without a marker posEnter
        // keeps its earlier value, zero at first, and the set-up carries on.
        enter->gameObject()->SetActive(false);
    } else {
        Missing("trEnter");
    }
    if (Transform* centre = trCenter.Get()) {
        posCenter = centre->Position();
        centre->gameObject()->SetActive(false);
    } else {
        Missing("trCenter");
    }
    if (Transform* ch = trCharRoot.Get()) ch->SetPosition(posEnter);
    else Missing("trCharRoot");
    if (Camera* cam = mainCam.Get()) posCamStart = cam->transform().Position();
    else Missing("mainCam");
    // The offset runs along the world's Z axis, whichever way the camera faces: from (0, 1.5, -3)
    // the close-up is (0, 1.5, -2.2).
    posCamTo = posCamStart + kPushIn;
    StartSequence(CoCharAni_EnterWalk());
}

void CharConMgr::BeginCharAni() { StartSequence(CoCharAni_EnterWalk()); }

Co CharConMgr::CoCharAni_EnterWalk() {
    co_await WaitForEndOfFrame();
    co_await WaitForSecondsRealtime(kEnterWalkDelayReal);
    if (Animator* anim = charAnimator.Get()) anim->SetTrigger("walk_enter");
    Transform* ch = trCharRoot.Get();
    // Without a root no tween starts, so FinEnterWalk is not reached from here.
    if (!ch) co_return;
    Tween::MoveTo(ch->gameObject(),
                  {{"position", posCenter}, {"time", kEnterWalkSeconds}, {"easeType", EaseType::Linear}},
                  TweenAction(this, &CharConMgr::FinEnterWalk));
}

void CharConMgr::FinEnterWalk() {
    Log::Write("  now Character on Center");
    StartSequence(CoCharAni_RotateFront());
}

Co CharConMgr::CoCharAni_RotateFront() {
    if (Animator* anim = charAnimator.Get()) anim->SetTrigger("stop_walk");
    co_await WaitForSecondsRealtime(kStopDelayReal);
    Transform* ch = trCharRoot.Get();
    if (!ch) co_return;
    Tween::RotateTo(ch->gameObject(),
                    {{"rotation", kFrontRotation}, {"time", kFrontTurnSeconds}, {"easeType", EaseType::Linear}},
                    TweenAction(this, &CharConMgr::FinRotateFront));
}

void CharConMgr::FinRotateFront() {
    Log::Write(" now Character look at front");
    StartSequence(CoZoomIn());
}

Co CharConMgr::CoZoomIn() {
    if (Camera* cam = mainCam.Get())
        Tween::MoveTo(cam->gameObject(), {{"position", posCamTo}, {"time", kPushInSeconds}, {"easeType", EaseType::Linear}});
    if (GameMgr* gm = gameMgr.Get()) gm->FinCharEnter();
    else Log::Write(" CharConMgr: no GameMgr found; nobody takes over after the push-in");
    // FinCharEnter has already been called while the push-in was only starting. At normal time
    // scale the push-in takes 1 of these 2 seconds, so the close-up holds for about one more
    // before the camera jumps back.
    co_await WaitForSecondsRealtime(kCamBackReal);
    if (Camera* cam = mainCam.Get()) cam->transform().SetPosition(posCamStart);
}

void CharConMgr::ShowWin() {}

}  // namespace ps
