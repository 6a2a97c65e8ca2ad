/*
 * Runs one stage's patient as a chain of timed coroutines, from entry to walk-out. InitData reads
 * the record from GameMgr, builds the patient and stores the end points of the walk and the camera
 * moves; later steps work from those stored values. FinEnterWalk, CallReaction and FinShowReaction
 * resume the chain where it waits for an event, while tween completion actions carry it past the
 * two turns. References are fetched again after a wait, as objects may be gone by then. Real-time
 * and game-time waits are mixed, so how they line up depends on the time scale.
 */
#include "patient/CharCon2Mgr.h"

#include <algorithm>
#include <sstream>

#include "feedback/FxMgr.h"
#include "flow/GameMgr.h"
#include "patient/CharCamCon.h"
#include "patient/CharCon2.h"
#include "patient/CharDataMgr.h"
#include "patient/CharMoveFx.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/nav/NavAgent.h"
#include "tween/Tween.h"

namespace ps {

namespace {

void Missing(const char* what) { Log::Write(std::string(" CharCon2Mgr: ") + what + " is not set"); }

}  // namespace

CharCon2Mgr::CharCon2Mgr() {
    // Names given as strings must match these entries: Invoke uses "CreateMeshCollider" and the
    // size tween uses "ChangeOrthoSize".
    Expose("BeginCharAni", &CharCon2Mgr::BeginCharAni);
    Expose("FinEnterWalk", &CharCon2Mgr::FinEnterWalk);
    Expose("FinRotateFront", &CharCon2Mgr::FinRotateFront);
    Expose("CreateMeshCollider", &CharCon2Mgr::CreateMeshCollider);
    Expose("ChangeOrthoSize", &CharCon2Mgr::ChangeOrthoSize);
    Expose("CallReaction", &CharCon2Mgr::CallReaction);
    Expose("FinShowReaction", &CharCon2Mgr::FinShowReaction);
    Expose("FinRotate4Out", &CharCon2Mgr::FinRotate4Out);
}

CharCamCon* CharCon2Mgr::CamCon() const {
    Camera* cam = mainCam.Get();
    return cam ? cam->gameObject()->GetComponent<CharCamCon>() : nullptr;
}

NavAgent* CharCon2Mgr::CharNav() const {
    Transform* t = trChar.Get();
    return t ? t->gameObject()->GetComponent<NavAgent>() : nullptr;
}

void CharCon2Mgr::InitData() {
    if (!gameMgr) {
        SceneObject* o = SceneObject::Find("GameMgr");
        gameMgr = o ? o->GetComponent<GameMgr>() : nullptr;
    }
    GameMgr* gm = gameMgr.Get();
    if (!gm) {
        Log::Write(" CharCon2Mgr: no GameMgr found; the stage cannot start");
        return;
    }
    const SwDataFormat::Data4StageFile& record = gm->nowStageData;
    bSickMotion = record.bSickMotion;

    CharDataMgr* catalogue = CharDataMgr::Instance();
    charModel = catalogue ? catalogue->GetCharModel(record.charModel) : nullptr;
    charController = catalogue ? catalogue->GetController(record.charController) : nullptr;
    // Everything below uses trChar and charCon without a check, so set-up must stop here when no
    // patient was made.
    if (!MakeCharacter()) {
        OfferWayOn();
        return;
    }

    if (Transform* enter = trEnter.Get()) posEnter = enter->Position();
    else Missing("trEnter");
    if (Transform* centre = trCenter.Get()) {
        const Vec3 c = centre->Position();
        // Only height and depth come from the marker: one at (1.5, 0, 2) gives the destination (0,
        // 0, 2).
        posCenter = Vec3(0.0f, c.y, c.z);
    } else {
        Missing("trCenter");
    }
    trChar->SetPosition(posEnter);

    CharCamCon* camCon = CamCon();
    if (camCon) posCamStart = camCon->posCenter;
    else Missing("mainCam with CharCamCon");

    Camera* zoom = zoomCam.Get();
    // An all-zero position in the record means none was given, and the zoom camera's own place in
    // the scene is used.
    if (record.zoomCamPos != Vec3(0.0f)) {
        Log::Write(" --- has zoomCam position");
        posCamZoom = record.zoomCamPos;
    } else {
        Log::Write(" --- Default zoomCam position");
        if (zoom) posCamZoom = zoom->transform().Position();
    }
    if (Camera* cam = mainCam.Get()) sizeCamStart = cam->Size();
    // Read before CoZoomIn gives the zoom camera the main camera's size; the zoom-out tween needs
    // this value as its start.
    if (zoom) sizeCamZoom = zoom->Size();
    else Missing("zoomCam");

    gm->SetCharConMgr(this);
    charCon->SetOkSickData(record);
    if (zoom) zoom->SetEnabled(false);
    StartSequence(CoCharAni_EnterWalk());
}

bool CharCon2Mgr::MakeCharacter() {
    SceneObject* model = charModel.Get();
    if (!model || !charController) {
        Log::Write(" model or controller is null");
        return false;
    }
    Transform* parent = trCharRootNew.Get();
    if (!parent) {
        // Keep the patient inside the character scene so it goes when the scene does.
        Missing("trCharRootNew");
        parent = &transform();
    }
    SceneObject* copy = SceneObject::Instantiate(*model, parent);
    CharCon2* con = copy->AddComponent<CharCon2>();
    copy->AddComponent<CharMoveFx>();
    trChar = &copy->transform();
    charAnimator = copy->GetComponent<Animator>();
    charCon = con;
    con->charConMgr = this;
    con->SetCon(charController, nullptr);
    // Without this link the camera's attach calls only log, and it would not follow either walk.
    if (CharCamCon* camCon = CamCon()) camCon->trChar = trChar;
    Log::Write(" Fin Make Character");
    return true;
}

// Without a patient the stage could never end; the result panel lets the player move on.
void CharCon2Mgr::OfferWayOn() {
    Log::Write(" CharCon2Mgr: this stage has no patient; the result panel offers Next and Retry");
    if (GameMgr* gm = gameMgr.Get()) gm->FinReaction();
}

void CharCon2Mgr::BeginCharAni() { StartSequence(CoCharAni_EnterWalk()); }

// Measures the straight line between the stored points. For 4 m, 4 / 0.6 * 3 gives 20 s; for 0.5 m
// the result of 2.5 s is raised to 3 s.
float CharCon2Mgr::WalkInBoundSeconds() const {
    const float walk = glm::distance(posEnter, posCenter) / kWalkInSlowestSpeed;
    return std::max(kWalkInMinBoundSeconds, kWalkInBoundFactor * walk);
}

Co CharCon2Mgr::CoCharAni_EnterWalk() {
    // The local copy marks this walk. If a second walk starts, walkIn_ becomes 2 and the first
    // one's timer, still holding 1, does nothing when it wakes.
    const int walk = ++walkIn_;
    bCentreReached_ = false;
    if (Animator* anim = charAnimator.Get()) anim->SetLayerWeight(1, bSickMotion ? 1.0f : 0.0f);
    co_await WaitForSecondsRealtime(kEnterWalkDelayReal);
    if (Animator* anim = charAnimator.Get()) anim->SetTrigger("walk_enter");
    if (NavAgent* nav = CharNav()) nav->SetDestination(posCenter);
    else Log::Write(" CharCon2Mgr: the patient has no NavAgent; it cannot walk in");
    // The centre trigger ends the walk. Should it never come (blocked, off the mesh, no
    // trigger), the stage would hang: after the bound the patient is put there instead.
    const float bound = WalkInBoundSeconds();
    co_await WaitForSeconds(bound);
    if (walk == walkIn_ && !bCentreReached_) PlaceAtCentre(bound);
}

// What the centre trigger would have done, with the patient and the camera where a walk
// that arrived would have left them.
void CharCon2Mgr::PlaceAtCentre(float boundSeconds) {
    std::ostringstream line;
    line << " CharCon2Mgr: the patient did not reach the centre in " << boundSeconds << " s; placed there";
    Log::Write(line.str());
    if (Transform* ch = trChar.Get()) {
        NavAgent* nav = CharNav();
        // Moving through the agent keeps it in step with the transform; the position is set
        // directly when there is no agent or the warp is refused.
        if (!nav || !nav->Warp(posCenter)) ch->SetPosition(posCenter);
        // Keeps the agent from steering during the turn and the close-up; CoWalkOut clears the
        // flag again.
        if (nav) nav->isStopped = true;
    }
    if (Camera* cam = mainCam.Get()) {
        // Detached first, or the patient's coming turn to the front would swing the camera round
        // with it.
        cam->transform().SetParent(nullptr, true);
        if (CharCamCon* camCon = CamCon()) cam->transform().SetPosition(camCon->posCenter);
        posCamStart = cam->transform().Position();
    }
    FinEnterWalk();
}

void CharCon2Mgr::FinEnterWalk() {
    // Set before anything else, so the walk-in's pending time bound finds the arrival recorded and
    // does not place the patient again.
    bCentreReached_ = true;
    Log::Write("  now Character on Center");
    if (GameMgr* gm = gameMgr.Get())
        if (SceneObject* skip = gm->goBtnSkip.Get()) skip->SetActive(false);
    // Ends a speed-up left over from the walk-in, so the game-time waits that follow run at normal
    // pace.
    Time::timeScale = 1.0f;
    StartSequence(CoCharAni_RotateFront());
}

Co CharCon2Mgr::CoCharAni_RotateFront() {
    if (Animator* anim = charAnimator.Get()) anim->SetTrigger("walk_stop");
    co_await WaitForSecondsRealtime(kStopDelayReal);
    Transform* ch = trChar.Get();
    if (!ch) co_return;
    // The patient's own height is kept, so the move only slides it over the floor to the exact
    // centre.
    const Vec3 to(posCenter.x, ch->Position().y, posCenter.z);
    Tween::MoveTo(ch->gameObject(), {{"position", to}, {"time", kFrontMoveSeconds}, {"easeType", EaseType::Linear}});
    // The completion slot is shared: the shorter move above ends first and runs the action.
    Tween::RotateTo(ch->gameObject(),
                    {{"rotation", kFrontRotation}, {"time", kFrontTurnSeconds}, {"easeType", EaseType::Linear}},
                    TweenAction(this, &CharCon2Mgr::FinRotateFront));
}

void CharCon2Mgr::FinRotateFront() {
    Log::Write(" now Character look at front");
    if (FxMgr* fx = FxMgr::Instance()) fx->ShowBalloonText();
    StartSequence(CoZoomIn());
}

Co CharCon2Mgr::CoZoomIn() {
    Camera* zoom = zoomCam.Get();
    if (zoom) {
        // The zoom camera takes over the start position and the main camera's size before the
        // swap, and only then moves closer.
        zoom->transform().SetPosition(posCamStart);
        zoom->SetSize(sizeCamStart);
        zoom->SetEnabled(true);
    }
    if (Camera* cam = mainCam.Get()) cam->SetEnabled(false);
    co_await WaitForSeconds(kZoomHoldSeconds);
    if ((zoom = zoomCam.Get()))
        Tween::MoveTo(zoom->gameObject(),
                      {{"position", posCamZoom}, {"time", kZoomMoveSeconds}, {"easeType", EaseType::Linear}});
    if (GameMgr* gm = gameMgr.Get()) gm->FinCharEnter();
    // Counted from the start of the 1 s zoom move, so at normal pace the bake comes about 2 s
    // after it ends.
    Invoke("CreateMeshCollider", kMeshColliderDelaySeconds);
}

void CharCon2Mgr::CreateMeshCollider() {
    if (CharCon2* con = charCon.Get()) con->SetMeshCollider();
    else Log::Write(" CharCon2Mgr: no patient to bake");
}

void CharCon2Mgr::ChangeOrthoSize(float value) {
    // On the perspective zoom camera the size is its field of view, so the zoom-out is seen.
    if (Camera* zoom = zoomCam.Get()) zoom->SetSize(value);
}

void CharCon2Mgr::CallReaction(bool win) {
    // CoZoomOut gets the outcome as a parameter, but CoWalkOut reads bWin later to choose the
    // walking speed.
    bWin = win;
    StartSequence(CoZoomOut(win));
}

Co CharCon2Mgr::CoZoomOut(bool win) {
    co_await WaitForSeconds(kZoomOutDelaySeconds);
    if (Camera* zoom = zoomCam.Get())
        Tween::MoveTo(zoom->gameObject(),
                      {{"position", posCamStart}, {"time", kZoomOutMoveSeconds}, {"easeType", EaseType::Linear}});
    // The size tween runs on this object because ChangeOrthoSize, the method it calls on each
    // step, is exposed here.
    Tween::ValueTo(gameObject(),
                   {{"from", sizeCamZoom}, {"to", sizeCamStart}, {"time", kZoomOutMoveSeconds}, {"onUpdate", "ChangeOrthoSize"}});
    // At time scale 1 the 1 s tweens are over half a second before the cameras are swapped.
    co_await WaitForSecondsRealtime(kZoomOutSwapReal);
    if (Camera* zoom = zoomCam.Get()) zoom->SetEnabled(false);
    if (Camera* cam = mainCam.Get()) cam->SetEnabled(true);
    // From here the patient leads: the chain goes on when its reaction ends and it calls
    // FinShowReaction.
    if (CharCon2* con = charCon.Get()) con->ShowReaction(win);
    else Log::Write(" CharCon2Mgr: no patient to react");
}

void CharCon2Mgr::FinShowReaction() {
    Log::Write(" ---- Fin Show Reaction");
    StartSequence(CoRotate4Out());
}

Co CharCon2Mgr::CoRotate4Out() {
    if (Animator* anim = charAnimator.Get()) anim->SetTrigger("idle_loop");
    co_await WaitForSecondsRealtime(kTurnAwayDelayReal);
    Transform* ch = trChar.Get();
    if (!ch) co_return;
    Tween::RotateTo(ch->gameObject(),
                    {{"rotation", kOutRotation}, {"time", kTurnAwaySeconds}, {"easeType", EaseType::Linear}},
                    TweenAction(this, &CharCon2Mgr::FinRotate4Out));
}

void CharCon2Mgr::FinRotate4Out() {
    Log::Write(" FinRotate4Out");
    // Both sequences run side by side. At normal pace the camera is released after 2 s and the
    // result follows at 2.5 s.
    StartSequence(CoWalkOut());
    StartSequence(CoEndCameraParent());
}

Co CharCon2Mgr::CoWalkOut() {
    GameMgr* gm = gameMgr.Get();
    if (gm) gm->ShowSkipBtn();
    if (Animator* anim = charAnimator.Get()) {
        anim->SetTrigger("walk_out");
        anim->SetBool("walk_out_force", true);
    }
    // Attached before the agent gets its destination, so the camera moves with the patient from
    // the first step.
    if (CharCamCon* camCon = CamCon()) camCon->SetWalkOut();
    if (NavAgent* nav = CharNav()) {
        nav->SetDestination(posEnter);
        // Needed after PlaceAtCentre, which stopped the agent; a destination alone would not set
        // it walking.
        nav->isStopped = false;
        // After a loss the agent keeps the speed it already has.
        if (bWin) nav->speed = kWinWalkOutSpeed;
    }
    // The stage ends on this timer, not on arrival, so a patient that gets stuck on the way out
    // cannot hold up the result.
    co_await WaitForSecondsRealtime(kWalkOutReal);
    if ((gm = gameMgr.Get())) gm->FinReaction();
    else Log::Write(" CharCon2Mgr: GameMgr is gone; the stage result is not shown");
}

Co CharCon2Mgr::CoEndCameraParent() {
    co_await WaitForSeconds(kCameraReleaseSeconds);
    // Keeping the world placement leaves the camera standing where it is while the patient walks
    // on.
    if (Camera* cam = mainCam.Get()) cam->transform().SetParent(nullptr, true);
}

}  // namespace ps
