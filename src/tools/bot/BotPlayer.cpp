#include "tools/bot/BotPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "aim/AimConMgr.h"
#include "aim/NeedleCon.h"
#include "flow/GameMgr.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/InputScript.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Screen.h"
#include "platform/Time.h"
#include "platform/physics/CircleCollider2D.h"
#include "progress/PlayData.h"

namespace ps {
namespace {

bool Shown(const Ref<SceneObject>& o) { return o && o->ActiveInHierarchy(); }

std::string Fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// How often the run reports its resident memory, so that a soak shows whether it stays flat.
constexpr int kMemoryEvery = 100;

}  // namespace

BotPlayer::BotPlayer(int stages, uint32_t seed, std::optional<HumanStyle> human)
    : stages_(stages), state_((seed ^ 0x9E3779B9u) | 1u), human_(human) {}

uint32_t BotPlayer::Next() {
    // xorshift32: small, and the same numbers on every platform for a seed.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

float BotPlayer::Uniform(float lo, float hi) {
    const float u = static_cast<float>(Next() >> 8) / static_cast<float>(1u << 24);
    return lo + (hi - lo) * u;
}

double BotPlayer::Normal() {
    // Box-Muller: two uniforms in (0, 1), never 0, so the logarithm stays finite.
    const double u1 = (static_cast<double>(Next() >> 8) + 0.5) / static_cast<double>(1u << 24);
    const double u2 = (static_cast<double>(Next() >> 8) + 0.5) / static_cast<double>(1u << 24);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

void BotPlayer::PlayInFrames() {
    Start();
    BeforeFrame();
    // The bot looks at each step's outcome and presses for the next step.
    Engine::RegisterSystem(ps::Phase::InputEnd, "bot", [this] {
        AfterFrame();
        BeforeFrame();
    });
}

void BotPlayer::Start() {
    std::map<std::string, PrefsValue> got;
    if (Prefs::ReadKeys({"maxstage", "winstring"}, got) == PrefsRead::Failed) {
        Fail("the stored progress cannot be read at the start");
        return;
    }
    std::string wins;
    const std::string bad = Unreadable(got, expectMaxStage_, wins);
    if (!bad.empty()) {
        Fail("the stored progress cannot be read at the start: " + bad);
        return;
    }
    for (size_t i = 0; i < wins.size(); ++i)
        if (wins[i] == '1') expectWon_.insert(static_cast<int>(i) + 1);
    Log::Write("bot: playing " + std::to_string(stages_) + (human_ ? " attempts at most" : " stages") + "; stored highest stage " + std::to_string(expectMaxStage_) +
               ", " + std::to_string(expectWon_.size()) + " stages won");
}

bool BotPlayer::Find() {
    if (!gm_) {
        SceneObject* o = SceneObject::Find("GameMgr");
        gm_ = o ? o->GetComponent<GameMgr>() : nullptr;
    }
    if (gm_ && !aim_) aim_ = gm_->aimConMgr;
    return gm_ && aim_;
}

void BotPlayer::Progress(const char*) { lastProgress_ = Time::realtimeSinceStartup; }

void BotPlayer::Fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    failure_ = why;
    Log::Write("bot: FAILED: " + why);
}

const char* BotPlayer::PhaseName() const {
    switch (phase_) {
        case Phase::WaitAim: return "waiting for the aim";
        case Phase::StartLines: return "starting the lines";
        case Phase::AimX: return "aiming the vertical line";
        case Phase::AimY: return "aiming the horizontal line";
        case Phase::WaitResult: return "waiting for the result";
        case Phase::Result: return "on the result panel";
        case Phase::Leaving: return "leaving the stage";
    }
    return "?";
}

void BotPlayer::TapAimArea() {
    // Somewhere around the middle of the screen, away from the buttons at its edges.
    const Vec2 p(Screen::width * 0.5f + Uniform(-80.0f, 80.0f), Screen::height * 0.5f + Uniform(-80.0f, 80.0f));
    Input::PressPointer(p);
    Input::ReleasePointer(p);
}

bool BotPlayer::AtClosest(float prev, float now, float goal, float tolerance) {
    const float d = std::fabs(now - goal);
    const float dNext = std::fabs(now + (now - prev) - goal);
    return d < tolerance && d <= dNext;
}

void BotPlayer::ChooseGoal() {
    GameMgr* gm = gm_.Get();
    AimConMgr* aim = aim_.Get();
    const Vec2 target = gm->nowTargetPos;
    float r = 0.1f;
    if (auto* area = dynamic_cast<CircleCollider2D*>(aim->colTargetArea.Get())) {
        const Pose2D pose = area->WorldPose();
        r = area->radius * std::max(std::fabs(pose.scale.x), std::fabs(pose.scale.y));
    }
    const float pick = Uniform(0.0f, 1.0f);
    intent_ = pick < 0.6f ? Intent::Win : pick < 0.85f ? Intent::Pain : Intent::Miss;
    const float inward = target.x < 0 ? 1.0f : -1.0f;
    switch (intent_) {
        case Intent::Win: {
            const float a = Uniform(0.0f, 6.2831853f), d = r * Uniform(0.0f, 0.3f);
            goal_ = target + Vec2(std::cos(a) * d, std::sin(a) * d);
            tolerance_ = r * 0.5f;
            break;
        }
        case Intent::Pain:
            // Just beside the circle, towards the middle of the body.
            goal_ = target + Vec2(inward * (r * 1.6f + Uniform(0.0f, 0.3f)), Uniform(-0.3f, 0.3f) * r);
            tolerance_ = 0.08f;
            break;
        case Intent::Miss:
            // Out at the far end of the sweep, beside the body.
            goal_ = Vec2(inward > 0 ? aim->posRight.x : aim->posLeft.x,
                         Uniform(std::min(aim->posTop.y, aim->posBottom.y), std::max(aim->posTop.y, aim->posBottom.y)));
            goal_.x -= inward * 0.05f;
            tolerance_ = 0.15f;
            break;
    }
}

void BotPlayer::BeforeFrame() {
    if (Finished()) return;
    if (pendingTap_) {
        TapAimArea();
        pendingTap_ = false;
    }
    if (pendingClickSkip_) {
        InputScript::ClickButton("Skip");
        pendingClickSkip_ = false;
    }
    if (pendingClickNext_ || pendingClickRetry_) {
        if (InputScript::ClickButton(pendingClickNext_ ? "Next" : "Retry")) {
            phase_ = Phase::WaitAim;
            skipDecided_ = false;
            Progress("left the result");
        }
        pendingClickNext_ = pendingClickRetry_ = false;
    }
}

void BotPlayer::AfterFrame() {
    if (Finished()) return;
    const double now = Time::realtimeSinceStartup;
    if (now - lastProgress_ > kStuckSeconds) {
        const std::string stage = gm_ ? std::to_string(gm_->nowStage) : std::string("(none loaded)");
        Fail("stage " + stage + " made no progress for " + Fixed(kStuckSeconds, 0) + " s (" + PhaseName() + ")");
        return;
    }
    if (!Find()) return;
    GameMgr& gm = *gm_.Get();
    AimConMgr& aim = *aim_.Get();
    Transform* vLine = aim.trVLine.Get();
    Transform* hLine = aim.trHLine.Get();
    if (!vLine || !hLine) {
        Fail("the aim has no lines");
        return;
    }
    DecideSkip(gm);

    switch (phase_) {
        case Phase::WaitAim: WaitForAim(aim, now); break;
        case Phase::StartLines: StartSweep(aim, *vLine, now); break;
        case Phase::AimX:
        case Phase::AimY:
            if (human_) FollowLineByTime(aim);
            else FollowLine(aim, *vLine, *hLine);
            break;
        case Phase::WaitResult: TakeResult(gm, now); break;
        case Phase::Result: ChooseWayOn(gm, now); break;
        case Phase::Leaving:
            // The click did not land (the panel is still up): try again in a moment.
            if (Shown(gm.goPanBtn)) {
                phase_ = Phase::Result;
                waitUntil_ = now + 0.5;
            }
            break;
    }
}

void BotPlayer::DecideSkip(const GameMgr& gm) {
    const bool skipShown = Shown(gm.goBtnSkip);
    if (!skipShown) skipDecided_ = false;  // decided afresh each time the button comes back
    if (skipShown && !skipDecided_) {
        skipDecided_ = true;
        pendingClickSkip_ = Chance(0.75f);  // most players hurry the walks along
    }
}

void BotPlayer::WaitForAim(const AimConMgr& aim, double now) {
    if (aim.bMoveLine && aim.nowLState == LineState::None) {
        Progress("aim");
        phase_ = Phase::StartLines;
        waitUntil_ = now + Uniform(0.2f, 0.8f);
        prevLine_ = -1.0f;
    }
}

// Waits for the circle to settle, then starts the sweep.
void BotPlayer::StartSweep(const AimConMgr& aim, const Transform& vLine, double now) {
    float r = 0.0f;
    if (auto* area = dynamic_cast<CircleCollider2D*>(aim.colTargetArea.Get())) r = area->WorldPose().scale.x;
    const bool settled = r == prevLine_;
    prevLine_ = r;
    if (aim.nowLState == LineState::ToRight) {
        Progress("vertical line");
        phase_ = Phase::AimX;
        prevLine_ = vLine.Position().x;
        if (human_) PlanTap(const_cast<AimConMgr&>(aim), 0);
    } else if (settled && now >= waitUntil_ && aim.nowLState == LineState::None) {
        if (!human_) ChooseGoal();
        pendingTap_ = true;
        waitUntil_ = now + 1.0;  // one tap, then wait for the line
    }
}

// Watches the running line and taps when it stands closest to the goal.
void BotPlayer::FollowLine(const AimConMgr& aim, const Transform& vLine, const Transform& hLine) {
    const bool vertical = phase_ == Phase::AimX;
    const float at = vertical ? vLine.Position().x : hLine.Position().y;
    const LineState after = vertical ? LineState::ToDown : LineState::FinAim;
    if (aim.nowLState == after) {
        Progress(vertical ? "horizontal line" : "shot");
        phase_ = vertical ? Phase::AimY : Phase::WaitResult;
        prevLine_ = hLine.Position().y;
        return;
    }
    if (!pendingTap_ && AtClosest(prevLine_, at, vertical ? goal_.x : goal_.y, tolerance_)) pendingTap_ = true;
    prevLine_ = at;
}

// Aims at the middle of the window of the line's first pass that crosses the circle, as the
// aim measures it (a tap 0 s into the sweep is "middle" early, one a leg in is on the way back),
// late by the player's lag and off by its timing error.
void BotPlayer::PlanTap(AimConMgr& aim, int line) {
    const double legMs = (line == 1 ? aim.fMoveTimeD : aim.fMoveTimeR) * 1000.0;
    double middleMs = legMs * 0.5;  // no pass crosses the circle: the middle of the sweep
    if (const std::optional<double> out = aim.TapOffsetAt(line, 0.0))
        middleMs = -*out;
    else if (const std::optional<double> back = aim.TapOffsetAt(line, legMs / 1000.0))
        middleMs = legMs - *back;
    const double ms = middleMs + human_->lagMs + human_->spreadMs * Normal();
    tapAt_ = std::max(0.0, ms / 1000.0);
    // The line started this frame: a tap pressed now is read before its first step.
    sweepRead_ = 0;
}

// Taps in the frame whose sweep time lies nearest the planned moment.
void BotPlayer::FollowLineByTime(AimConMgr& aim) {
    const bool vertical = phase_ == Phase::AimX;
    if (aim.nowLState == (vertical ? LineState::ToDown : LineState::FinAim)) {
        Progress(vertical ? "horizontal line" : "shot");
        phase_ = vertical ? Phase::AimY : Phase::WaitResult;
        if (vertical) PlanTap(aim, 1);
        return;
    }
    sweepRead_ += Time::deltaTime;
    if (!pendingTap_ && sweepRead_ + Time::deltaTime * 0.5 >= tapAt_) pendingTap_ = true;
}

// The result panel is up: the outcome is counted, logged and checked against the store.
void BotPlayer::TakeResult(const GameMgr& gm, double now) {
    if (!Shown(gm.goPanBtn)) return;
    Progress("result");
    ++played_;
    const int stage = gm.nowStage;
    const bool win = gm.bNowWin;
    const NeedleCon* needle = gm.needleCon.Get();
    const bool miss = !win && needle && needle->bSky;
    const char* outcome = win ? "won" : miss ? "missed" : "pain";
    const char* aimed = intent_ == Intent::Win ? "win" : intent_ == Intent::Pain ? "pain" : "miss";
    if (win) {
        ++wins_;
        // Only a stage of the result list counts as progress.
        PlayData* pd = PlayData::Peek();
        if (pd && stage >= 1 && stage <= pd->maxStage) {
            expectWon_.insert(stage);
            expectMaxStage_ = std::max(expectMaxStage_, stage);
        }
    } else if (miss) {
        ++misses_;
    } else {
        ++pains_;
    }
    lastStage_ = stage;
    StageTally& t = tally_[stage];
    if (t.attempts++ == 0) t.firstTryWin = win;
    t.wins += win;
    if (human_) {
        lossesInRow_ = win ? 0 : lossesInRow_ + 1;
        if (lossesInRow_ >= human_->patience) {
            quit_ = true;
            quitStage_ = stage;
        }
        Log::Write("bot: stage " + std::to_string(stage) + " " + outcome + ", " + std::to_string(played_) + " of at most " +
                   std::to_string(stages_) + (quit_ ? ", giving up after " + std::to_string(lossesInRow_) + " losses in a row" : ""));
    } else {
        Log::Write("bot: stage " + std::to_string(stage) + " " + outcome + " (aimed for a " + aimed + "), " +
                   std::to_string(played_) + " of " + std::to_string(stages_));
    }
    if (!CheckStored("after the result", false)) return;
    if (played_ % kMemoryEvery == 0)
        Log::Write("bot: " + std::to_string(played_) + " stages, resident memory " + std::to_string(ResidentKiB()) + " KiB");
    stageAtResult_ = stage;
    phase_ = Phase::Result;
    waitUntil_ = now + Uniform(0.3f, 1.0f);
}

// After a pause at the result: Next after a win, Next or Retry at even odds after a loss.
void BotPlayer::ChooseWayOn(const GameMgr& gm, double now) {
    if (now < waitUntil_) return;
    // A human-like player tries a lost stage again until it gives up.
    if (human_) (gm.bNowWin ? pendingClickNext_ : pendingClickRetry_) = true;
    else if (gm.bNowWin || !Chance(0.5f)) pendingClickNext_ = true;
    else pendingClickRetry_ = true;
    phase_ = Phase::Leaving;
}

// The highest stage and win string of a snapshot, read by the game's own rules; what makes
// them unreadable (empty when they read). An absent key reads as nothing stored.
std::string BotPlayer::Unreadable(const PrefsValues& got, int& maxStage, std::string& wins) {
    if (got.count("maxstage") && Prefs::IntIn(got, "maxstage", maxStage) != PrefsRead::Found)
        return "'maxstage' is not a stage number";
    if (got.count("winstring") && Prefs::TextIn(got, "winstring", wins, "01") != PrefsRead::Found)
        return "'winstring' is not a win string";
    return "";
}

bool BotPlayer::CheckStored(const char* when, bool atEnd) {
    // The file itself is checked: what a kill now would leave. While the game's writes wait
    // for another program's lock, a check during the run waits for a later result.
    if (!atEnd && Prefs::HasPending()) {
        Log::Write(std::string("bot: the check ") + when + " is skipped: the store's writes are still waiting");
        return true;
    }
    std::map<std::string, PrefsValue> got;
    if (Prefs::ReadStoredKeys({"stage", "maxstage", "winstring"}, got) == PrefsRead::Failed) {
        if (!atEnd) {
            Log::Write(std::string("bot: the check ") + when + " is skipped: the store cannot be read now");
            return true;
        }
        Fail(std::string("the stored progress cannot be read ") + when);
        return false;
    }
    int storedMax = -1, storedStage = -1;
    std::string wins;
    std::string bad = Unreadable(got, storedMax, wins);
    if (bad.empty() && got.count("stage") && Prefs::IntIn(got, "stage", storedStage) != PrefsRead::Found)
        bad = "'stage' is not a stage number";
    if (!bad.empty()) {
        Fail(std::string("the stored progress cannot be read ") + when + ": " + bad);
        return false;
    }
    const int stage = gm_ ? gm_->nowStage : 0;
    const long long won = std::count(wins.begin(), wins.end(), '1');
    std::string problem;
    if (storedMax != expectMaxStage_)
        problem = "highest stage " + std::to_string(storedMax) + ", the run expects " + std::to_string(expectMaxStage_);
    for (int s : expectWon_)
        if (problem.empty() && (static_cast<size_t>(s) > wins.size() || wins[s - 1] != '1'))
            problem = "stage " + std::to_string(s) + " was won but is not stored as won";
    if (problem.empty() && static_cast<long long>(expectWon_.size()) != won)
        problem = std::to_string(won) + " stages stored as won, the run knows of " + std::to_string(expectWon_.size());
    if (problem.empty() && storedStage != stage)
        problem = "stored stage " + std::to_string(storedStage) + ", the run is at stage " + std::to_string(stage);
    if (!problem.empty()) {
        Fail(std::string("stored progress disagrees ") + when + ": " + problem);
        return false;
    }
    Log::Write("bot: stored stage " + std::to_string(storedStage) + ", highest stage " + std::to_string(storedMax) + ", " +
               std::to_string(won) + " stages won");
    return true;
}

bool BotPlayer::Verify() {
    if (!failed_ && !quit_ && played_ < stages_)
        Fail("the run ended after " + std::to_string(played_) + " of " + std::to_string(stages_) + " stages");
    if (!failed_ && gm_) CheckStored("at the end", true);
    return !failed_;
}

int BotPlayer::Finish(double wallSeconds, long peakKiB) {
    Verify();
    Log::Write("bot: " + std::to_string(played_) + " stages, " + std::to_string(wins_) + " wins, " + std::to_string(pains_) +
               " pain, " + std::to_string(misses_) + " misses, " + std::to_string(Time::frameCount) + " frames, " +
               Fixed(wallSeconds, 1) + " s wall, peak memory " + std::to_string(peakKiB) + " KiB");
    Log::Write(failed_ ? "bot: the run failed: " + failure_ : "bot: stored progress agrees with the run");
    return failed_ ? 1 : 0;
}

}  // namespace ps
