/*
 * Runs the aiming phase of a stage: taps start and freeze two sweeping lines, and the frozen
 * coordinates become the shot. InitData reads the scene markers and resets the aim, ReadyMoveLine
 * then opens it, and from there OnFrame passes pointer releases to CheckLineMove, which records
 * the tap's timing and moves the state on through SetStateBy. Entering FinAim runs the body and
 * target tests and gives the outcome to GameMgr. A sweep clock kept beside the tweens lets SweepAt
 * recompute where a line stood, so it has to stay in step with them. SetState and FinTweenMove
 * form a second mover with its own tweens.
 */
#include "aim/AimConMgr.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "aim/TapWindow.h"
#include "aim/TargetPosImage.h"
#include "feedback/SoundMgr.h"
#include "flow/GameMgr.h"
#include "platform/Input.h"
#include "platform/Layers.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Physics.h"
#include "progress/PlayData.h"
#include "progress/SettingsMgr.h"
#include "tween/Tween.h"

namespace ps {
namespace {

// Float text as the log shows it: shortest form, no trailing zeros.
std::string FloatText(float v) {
    // A stream's default precision is six significant digits: 2.0 becomes "2" and 0.1234567
    // becomes "0.123457".
    std::ostringstream s;
    s << v;
    return s.str();
}

void SetActive(const Ref<SceneObject>& go, bool on, const char* field) {
    if (SceneObject* o = go.Get())
        o->SetActive(on);
    else
        Log::Write(std::string(" AimConMgr: ") + field + " is not set");
}

}  // namespace

const char* LineStateName(LineState s) {
    switch (s) {
        case LineState::None: return "None";
        case LineState::ToRight: return "ToRight";
        case LineState::ToLeft: return "ToLeft";
        case LineState::ToDown: return "ToDown";
        case LineState::ToUp: return "ToUp";
        case LineState::FinAim: return "FinAim";
    }
    // Reached only by a value outside the enum, such as a cast integer. The switch has no default,
    // so a compiler that checks enum switches can point out a new state without a name.
    return "Unknown";
}

AimConMgr::AimConMgr() {
    // The strings are what by-name callers use; SetState's completion action names "FinTweenMove",
    // so renaming that method means changing both places.
    Expose("InitData", &AimConMgr::InitData);
    Expose("HideTouchMsg", &AimConMgr::HideTouchMsg);
    Expose("ReadyMoveLine", &AimConMgr::ReadyMoveLine);
    Expose("HideLineCon", &AimConMgr::HideLineCon);
    Expose("FinTweenMove", &AimConMgr::FinTweenMove);
}

// Each stage takes 0.05 s off both legs: stage 10 gives 2.5 s and 3.5 s. The vertical sweep
// reaches its floor at stage 30, the horizontal one at stage 40.
void AimConMgr::ReCalcMoveTime() {
    const int stage = gameMgr ? gameMgr->nowStage : 0;
    if (!gameMgr) Log::Write(" AimConMgr: gameMgr is not set, sweeping at stage 0 speed");
    const float d = static_cast<float>(stage) * 0.05f;
    fMoveTimeR = std::max(3.0f - d, 1.5f);
    fMoveTimeD = std::max(4.0f - d, 2.0f);
}

void AimConMgr::InitData() {
    auto posOf = [](const Ref<Transform>& t, const char* field) {
        if (Transform* tr = t.Get()) return tr->Position();
        Log::Write(std::string(" AimConMgr: ") + field + " is not set");
        return Vec3(0.0f);
    };
    // The markers are read before the lines are placed, because the resting positions used below
    // come from them. A marker that is not set is logged and counts as the world origin.
    posTop = posOf(trHTop, "trHTop");
    posBottom = posOf(trHBottom, "trHBottom");
    posLeft = posOf(trVLeft, "trVLeft");
    posRight = posOf(trVRight, "trVRight");
    posTopStart = posOf(trHStart, "trHStart");
    posLeftStart = posOf(trVStart, "trVStart");

    SetActive(goPanLineMax, false, "goPanLineMax");

    // A sweep still running (the stage was left mid-aim) would go on moving the line and make
    // the next stage's identical sweep a discarded duplicate.
    if (Transform* v = trVLine.Get()) {
        Tween::Stop(v->gameObject());
        v->SetPosition(posLeftStart);
    }
    if (Transform* h = trHLine.Get()) {
        Tween::Stop(h->gameObject());
        h->SetPosition(posTopStart);
    }

    myPos = Vec2(0.0f);
    tapOffsetMs[0] = tapOffsetMs[1] = std::nullopt;
    sweepSeconds_ = 0;
    sweepStep_ = 0;
    nowLState = LineState::None;
    // With this down OnFrame ignores releases until ReadyMoveLine raises it again.
    bMoveLine = false;
    bGetPos = false;

    ReCalcMoveTime();

    if (Transform* c = trCross.Get()) c->gameObject()->SetActive(false);
}

// Call it after TapOffsetAt has used the old time, since it zeroes the clock. The flag makes
// OnFrame book no step for the frame in which the line starts.
void AimConMgr::RestartSweep() {
    sweepSeconds_ = 0;
    sweepStarted_ = true;
}

void AimConMgr::HideTouchMsg() { SetActive(goTouchMsg, false, "goTouchMsg"); }

void AimConMgr::HideLineCon() { SetActive(goPanLineCon, false, "goPanLineCon"); }

void AimConMgr::ReadyMoveLine() {
    SetActive(goPanLineCon, true, "goPanLineCon");
    // The state is left alone here: InitData must have put it back to None, or the first tap would
    // not start the vertical line.
    bMoveLine = true;
    const int stage = gameMgr ? gameMgr->nowStage : 0;
    if (stage == 1) {
        PlayData* pd = PlayData::Instance();
        if (pd && pd->GetMaxStage() <= 0) SetActive(goTouchMsg, true, "goTouchMsg");
    }
    if (UIText* t = txtTouch.Get()) t->text = strTab1;
}

bool AimConMgr::SettingsOpen() {
    // A tap on a panel over the game (the flow knows which are open) is not an aim tap either.
    if (GameMgr* g = gameMgr.Get(); g && g->InputBlocked()) return true;
    if (SettingsMgr* s = settingsMgr.Get()) return s->bOpened;
    // Without a settings panel nothing can be open: the aim keeps taking taps.
    if (!warnedNoSettings_) {
        // OnFrame asks on every frame while the aim is open, so the flag keeps this to one log
        // line.
        warnedNoSettings_ = true;
        Log::Write(" AimConMgr: settingsMgr is not set, taking every tap");
    }
    return false;
}

void AimConMgr::OnFrame() {
    // The tween phase runs after this, so a tap here sees the line as last frame's step left
    // it; a line started here takes its first step next frame.
    sweepSeconds_ += sweepStep_;
    // Last frame's step is added before the tap is handled, so a tap is timed at the position the
    // player saw.
    sweepStarted_ = false;
    if (bMoveLine && !SettingsOpen()) CheckLineMove();
    // If a line starts in frame 10, the step booked is 0. Frame 11 adds that 0 and books its own
    // delta, say 0.02 s, and frame 12 then reads 0.02 s, just what the tween has moved by.
    sweepStep_ = sweepStarted_ ? 0.0f : Time::deltaTime;
}

// Mirrors the tweens that SetStateBy starts: same end points, leg time, ease and ping-pong. Change
// one and the other must follow, or the tap offsets no longer match the line on screen.
float AimConMgr::SweepAt(int line, double t) const {
    const bool h = line == 1;
    const float from = h ? posTop.y : posLeft.x, to = h ? posBottom.y : posRight.x;
    const double leg = h ? fMoveTimeD : fMoveTimeR;
    if (!(leg > 0)) return to;
    // Ping-pong: out on even legs, back on odd ones, the same curve run backwards.
    const double u = std::fmod(std::max(t, 0.0), 2 * leg) / leg;
    // With 3 s legs and t = 4.5, u is 1.5 and f is 0.5: the line is halfway back. At t = 6 the
    // remainder is 0 and the next pass begins at the start.
    const float f = static_cast<float>(u <= 1 ? u : 2 - u);
    return from + (to - from) * Easing::Evaluate(EaseType::EaseInOutQuad, f);
}

// Gives nothing without a target collider. The search itself is left to TapOffsetMs, which gets
// the leg time, the tap time, the target's coordinate and two functions of time: the line's
// position and whether it is over the area.
std::optional<double> AimConMgr::TapOffsetAt(int line, double t) {
    Collider2D* area = colTargetArea.Get();
    if (!area) return std::nullopt;
    const Vec2 target = gameMgr ? gameMgr->nowTargetPos : Vec2(0.0f);
    const bool h = line == 1;
    // As the difficulty report measures it: the other coordinate dead on the target's centre.
    return TapOffsetMs(
        h ? fMoveTimeD : fMoveTimeR, t, h ? target.y : target.x, [this, line](double s) { return SweepAt(line, s); },
        [this, area, target, line, h](double s) {
            // Only the swept coordinate varies, so the earlier vertical tap has no influence on
            // how the horizontal one is measured.
            const float c = SweepAt(line, s);
            return area->OverlapPoint(h ? Vec2(target.x, c) : Vec2(c, target.y));
        });
}

void AimConMgr::CheckLineMove() {
    if (!Input::PointerReleased()) return;
    if (SoundMgr* snd = SoundMgr::Instance()) snd->CallSfx(acTouch);
    switch (nowLState) {
        // The first tap only sets the vertical line going; it fixes no coordinate and records no
        // offset.
        case LineState::None:
            if (UIText* t = txtTouch.Get()) t->text = strTab2;
            RestartSweep();
            SetStateBy(LineState::ToRight);
            break;
        case LineState::ToRight:
            if (UIText* t = txtTouch.Get()) t->text = strTab3;
            // The offset must be taken before RestartSweep clears the time it is computed from.
            tapOffsetMs[0] = TapOffsetAt(0, sweepSeconds_);
            RestartSweep();
            SetStateBy(LineState::ToDown);
            break;
        case LineState::ToLeft:
            tapOffsetMs[0] = TapOffsetAt(0, sweepSeconds_);
            RestartSweep();
            SetStateBy(LineState::ToDown);
            break;
        case LineState::ToDown:
        case LineState::ToUp:
            tapOffsetMs[1] = TapOffsetAt(1, sweepSeconds_);
            HideTouchMsg();
            if (TargetPosImage* m = targetArea.Get())
                m->StopRotate();
            else
                Log::Write(" AimConMgr: targetArea is not set");
            SetStateBy(LineState::FinAim);
            break;
        case LineState::FinAim: break;
    }
}

void AimConMgr::SetStateBy(LineState state) {
    Log::Write(std::string(" -- SetState:") + LineStateName(state));
    lastLState = nowLState;
    nowLState = state;
    Transform* v = trVLine.Get();
    Transform* h = trHLine.Get();
    switch (state) {
        case LineState::ToRight: {
            if (!v) {
                Log::Write(" AimConMgr: trVLine is not set");
                return;
            }
            // MoveBy takes a distance, not a destination, so the line has to stand on the left
            // limit for the sweep to end on the right one.
            v->SetPosition(posLeft);
            Tween::Stop(v->gameObject());
            Tween::MoveBy(v->gameObject(), TweenArgs{{"x", posRight.x - posLeft.x},
                                                     {"time", fMoveTimeR},
                                                     {"easeType", EaseType::EaseInOutQuad},
                                                     {"loopType", LoopType::PingPong}});
            break;
        }
        case LineState::ToDown: {
            if (lastLState == LineState::ToRight || lastLState == LineState::ToLeft) {
                // Fixes x first, because the cross is then placed at myPos.x. The cross keeps its
                // own y and goes to depth 0.
                TakeLine(v, myPos.x, 0);
                if (Transform* c = trCross.Get()) {
                    c->SetPosition(Vec3(myPos.x, c->Position().y, 0.0f));
                    c->gameObject()->SetActive(true);
                }
                if (h) h->SetPosition(posTop);
            }
            if (!h) {
                Log::Write(" AimConMgr: trHLine is not set");
                return;
            }
            Tween::MoveBy(h->gameObject(), TweenArgs{{"y", posBottom.y - posTop.y},
                                                     {"time", fMoveTimeD},
                                                     {"easeType", EaseType::EaseInOutQuad},
                                                     {"loopType", LoopType::PingPong}});
            break;
        }
        case LineState::FinAim:
            // The line is read before FinAimMove, whose tests need the finished myPos.
            TakeLine(h, myPos.y, 1);
            FinAimMove();
            break;
        default: break;
    }
}

// Stops a line where it stands and reads its coordinate on `axis` (0: x, 1: y) in the frame of
// the tap, before this frame's tween step moves it on.
void AimConMgr::TakeLine(Transform* line, float& out, int axis) {
    bGetPos = true;
    // Without a line the output keeps its old value, which is 0 after InitData.
    if (!line) return;
    Tween::Stop(line->gameObject());
    out = line->Position()[axis];
}

void AimConMgr::FinAimMove() {
    Log::Write(" ---FinAimMove");
    // Closes the aim, so later releases are ignored until ReadyMoveLine.
    bMoveLine = false;
    const bool onBody = HitOnMesh();
    const bool onTarget = HitOnTarget();
    if (GameMgr* gm = gameMgr.Get())
        gm->ShowAcupunture(onTarget, myPos, !onTarget && !onBody);
    else
        Log::Write(" AimConMgr: gameMgr is not set, the shot goes nowhere");
}

bool AimConMgr::HitOnMesh() {
    Log::Write("  --- HitOnMesh()");
    SceneObject* uiCam = SceneObject::Find("UI_Cam");
    SceneObject* zoomCam = SceneObject::Find("CharZoomCam");
    if (!uiCam || !zoomCam) {
        // When both cameras are missing, the log names only UI_Cam.
        Log::Write(std::string(" AimConMgr: no active \"") + (uiCam ? "CharZoomCam" : "UI_Cam") +
                   "\", the point counts as off the body");
        return false;
    }
    const int layer = Layers::NameToLayer("char_mesh");
    if (layer < 0) {
        Log::Write(" AimConMgr: no layer \"char_mesh\", the point counts as off the body");
        return false;
    }
    const Vec3 u = uiCam->transform().Position();
    const Vec3 p(myPos.x, myPos.y, u.z + kPanelDepth);
    // Only the camera positions count, not their rotations. With the UI camera at x = 0 and the
    // point at x = 0.79, the offset is 0.79 sideways over 7.9 in depth, so the ray from the zoom
    // camera drifts 0.1 per unit of depth.
    const Vec3 dir = glm::normalize(p - u);
    const Vec3 origin = zoomCam->transform().Position();
    // One bit per layer: layer 9 would give 512. The remainder keeps the shift within 32 bits.
    const uint32_t mask = 1u << (layer % 32);

    RaycastHit hit;
    if (!Physics::Raycast(origin, dir, hit, kRayLength, mask)) return false;
    SceneObject* obj = hit.object;
    Log::Write(" --- hit :" + (obj ? obj->name : std::string()));
    // The marker moves on any hit on the layer, before the tag is checked.
    if (SceneObject* marker = SceneObject::Find("TargetArea_Test"))
        marker->transform().SetPosition(hit.point);
    else
        Log::Write(" AimConMgr: no active \"TargetArea_Test\" to mark the hit");
    // The layer selects what the ray can strike, but the tag decides: an untagged object on that
    // layer counts as off the body.
    if (obj && obj->CompareTag("char_mesh")) {
        Log::Write("   Hit char_mesh");
        return true;
    }
    return false;
}

bool AimConMgr::HitOnTarget() {
    const Vec2 target = gameMgr ? gameMgr->nowTargetPos : Vec2(0.0f);
    // The distance is only logged; the collider alone decides the result.
    Log::Write("distance :" + FloatText(glm::distance(myPos, target)));
    Collider2D* col = colTargetArea.Get();
    if (!col) {
        Log::Write(" AimConMgr: colTargetArea is not set, the point counts as off the target");
        return false;
    }
    const bool inside = col->OverlapPoint(myPos);
    if (inside) Log::Write(" overap point");
    return inside;
}

void AimConMgr::SetState(LineState state) {
    Log::Write(std::string(" -- SetState:") + LineStateName(state));
    lastLState = nowLState;
    nowLState = state;
    // Each leg reports its end to FinTweenMove, which starts the opposite leg, where SetStateBy
    // relies on a ping-pong loop.
    const TweenAction onDone{this, "FinTweenMove"};
    Transform* v = trVLine.Get();
    Transform* h = trHLine.Get();
    switch (state) {
        case LineState::ToRight:
        case LineState::ToLeft:
            if (!v) return;
            Tween::Stop(v->gameObject());
            Tween::MoveTo(v->gameObject(),
                          TweenArgs{{"position", state == LineState::ToRight ? posRight : posLeft},
                                    {"time", fMoveTimeR},
                                    {"easeType", EaseType::Linear}},
                          onDone);
            break;
        case LineState::ToDown:
        case LineState::ToUp:
            if (lastLState == LineState::ToRight || lastLState == LineState::ToLeft) {
                TakeLine(v, myPos.x, 0);
                if (Transform* c = trCross.Get()) c->SetPosition(Vec3(myPos.x, c->Position().y, 0.0f));
            }
            if (!h) return;
            Tween::MoveTo(h->gameObject(),
                          TweenArgs{{"position", state == LineState::ToDown ? posBottom : posTop},
                                    {"time", fMoveTimeD},
                                    {"easeType", EaseType::Linear}},
                          onDone);
            break;
        case LineState::FinAim:
            TakeLine(h, myPos.y, 1);
            FinAimMove();
            break;
        default: break;
    }
}

void AimConMgr::FinTweenMove() {
    Log::Write(" --- FinMove");
    // TakeLine raised the flag, so the first completion after a tap just clears it and starts no
    // new leg.
    if (bGetPos) {
        bGetPos = false;
        return;
    }
    switch (nowLState) {
        case LineState::ToRight: SetState(LineState::ToLeft); break;
        case LineState::ToLeft: SetState(LineState::ToRight); break;
        case LineState::ToDown: SetState(LineState::ToUp); break;
        case LineState::ToUp: SetState(LineState::ToDown); break;
        default: break;
    }
}

}  // namespace ps
