// A jump from the testers' panel in the middle of a stage: whatever the old stage was doing,
// the new stage plays exactly as a fresh start of that stage. Each case (a phase of the old
// stage) plays a fresh start of the target stage as the reference, then starts another stage,
// jumps at that phase and compares the new stage with the reference: every log line and a
// sample of the visible state, frame by frame from the stage's set-up, with the same taps at
// the same frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "aim/AimConMgr.h"
#include "aim/NeedleCon.h"
#include "aim/TargetPosImage.h"
#include "feedback/FxMgr.h"
#include "flow/GameMgr.h"
#include "patient/CharCon2Mgr.h"
#include "platform/Camera.h"
#include "platform/LaunchOptions.h"
#include "platform/Mesh.h"
#include "support/SceneTest.h"
#include "tools/testers/TestMgr.h"
#include "flow/GameLaunch.h"

namespace ps::test {
namespace {

constexpr const char* kSetUpLine = " --- Fin Load Stage Data";
constexpr int kSampleEvery = 5;  // frames between state samples
constexpr unsigned kStageSeed = 99;

// What one run of the new stage showed: log lines and state samples, each stamped with its
// frame counted from the frame of the stage's set-up.
struct Trace {
    std::vector<std::string> entries;
};

struct Phase;

class StageJumpTest : public SceneTest, public ::testing::WithParamInterface<Phase> {
public:
    void SetUp() override {
        SceneTest::SetUp();
        GameLaunch::startStage = 0;
        LaunchOptions::testers = true;
    }

    // A fresh game at `stage`: empty progress apart from the stage last played.
    void Boot(int stage) {
        Engine::Reset();
        Log::StartCapture();
        Random::Seed(1234);
        Prefs::DeleteAll();
        Prefs::SetInt("stage", stage);
        scanned_ = 0;
        ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
        gm = SceneObject::Find("GameMgr")->GetComponent<GameMgr>();
        aim = gm->aimConMgr.Get();
        tm = SceneObject::Find("TestMgr")->GetComponent<TestMgr>();
        ASSERT_NE(aim, nullptr);
        ASSERT_NE(tm, nullptr);
    }

    void SkipSeen() { scanned_ = Log::Captured().size(); }
    bool Seen(const char* line) const { return Logged(line); }

    // Steps one frame; true when the stage set-up line was written in it.
    bool StepSeeingSetUp() {
        Step();
        bool seen = false;
        const auto& lines = Log::Captured();
        for (; scanned_ < lines.size(); ++scanned_)
            if (lines[scanned_] == kSetUpLine) seen = true;
        return seen;
    }

    // The marker's ring and circle keep what the previous stage left while hidden, so only
    // how far the ring turned since the last sample and the circle while shown are compared.
    std::string Sample() {
        char buf[512];
        const TargetPosImage* marker = aim->targetArea.Get();
        const Transform* ring = marker ? marker->trLineOut.Get() : nullptr;
        const Transform* circle = marker && marker->imgMy ? &marker->imgMy->transform() : nullptr;
        const FxMgr* fx = FxMgr::Instance();
        const NeedleCon* needle = gm->needleCon.Get();
        const CharCon2Mgr* director = gm->charCon2Mgr.Get();
        const Vec3 patient = director && director->trChar ? director->trChar->Position() : Vec3(-99.0f);
        auto on = [](const SceneObject* o) { return o && o->ActiveInHierarchy() ? 1 : 0; };
        const int shown = on(gm->trTargetPos->gameObject());
        std::snprintf(buf, sizeof buf,
                      "lines %.3f %.3f con %d cross %d | ring %.2f circle %.3f marker %d | balloon %d ok %d ouch %d | "
                      "skip %d panel %d | hand %.3f %.3f | skins %.2f %.2f | patient %.3f %.3f | scale %.1f",
                      aim->trVLine->Position().x, aim->trHLine->Position().y, on(aim->goPanLineCon.Get()),
                      on(aim->trCross->gameObject()), RingTurn(ring),
                      circle && shownFrames_ > 1 ? circle->LocalScale().x : 0.0f, shown,
                      fx ? on(fx->goBalloonText.Get()) : -1, fx ? on(fx->goSuccessText.Get()) : -1,
                      fx ? on(fx->goOuchText.Get()) : -1, on(gm->goBtnSkip.Get()), on(gm->goPanBtn.Get()),
                      needle ? needle->trNeedleMove->Position().x : 0.0f, needle ? needle->trNeedleMove->Position().y : 0.0f,
                      gm->imgBgSkin->color.a, gm->imgCoverSkin->color.a, patient.x, patient.z, Time::timeScale);
        return buf;
    }

    // Records the stage that was set up in the last frame for `frames` frames, tapping the
    // screen centre at the given frames (counted from the set-up frame). Without taps given,
    // they are placed after the frame the aim starts in and handed back.
    Trace Record(int frames, std::vector<int>& taps) {
        const bool plan = taps.empty();
        Trace t;
        const auto& lines = Log::Captured();
        // The set-up frame itself: from the set-up line on, without the lines that only a
        // start of the whole game writes (the services' first frames).
        size_t i = 0;
        while (i < lines.size() && lines[i] != kSetUpLine) ++i;
        for (size_t k = lines.size(); k-- > 0;)
            if (lines[k] == kSetUpLine) { i = k; break; }
        for (; i < lines.size(); ++i)
            if (lines[i].find("AppsFlyer") == std::string::npos && lines[i].find("appId") == std::string::npos)
                t.entries.push_back("0 " + lines[i]);
        size_t seen = lines.size();
        RingTurn(aim->targetArea ? aim->targetArea->trLineOut.Get() : nullptr);
        shownFrames_ = 0;
        Random::Seed(kStageSeed);  // the old stage drew numbers of its own
        for (int f = 1; f <= frames; ++f) {
            bool tap = false;
            for (int at : taps) tap = tap || at == f;
            if (tap) {
                Input::PressPointer(Vec2(360, 640));
                Input::ReleasePointer(Vec2(360, 640));
            }
            Step();
            if (plan && taps.empty() && aim->bMoveLine) taps = {f + 20, f + 20 + 40, f + 20 + 40 + 55};
            // The marker shows at the end of a frame; its shrink sets the circle from the next.
            shownFrames_ = gm->trTargetPos->gameObject()->ActiveInHierarchy() ? shownFrames_ + 1 : 0;
            for (; seen < Log::Captured().size(); ++seen)
                t.entries.push_back(std::to_string(f) + " " + Log::Captured()[seen]);
            if (f % kSampleEvery == 0) t.entries.push_back(std::to_string(f) + " # " + Sample());
        }
        return t;
    }

    float RingTurn(const Transform* ring) {
        const float z = ring ? ring->EulerAngles().z : 0.0f;
        float d = std::fmod(z - lastRing_ + 540.0f, 360.0f) - 180.0f;
        lastRing_ = z;
        return std::fabs(d) < 0.005f ? 0.0f : d;
    }

    GameMgr* gm = nullptr;
    AimConMgr* aim = nullptr;
    TestMgr* tm = nullptr;

private:
    float lastRing_ = 0.0f;
    int shownFrames_ = 0;
    size_t scanned_ = 0;
};

// How the jump is made once the phase is reached.
enum class Jump {
    Panel,           // `after` seconds later, the tester's T button, the slider, Play
    PanelAfterNext,  // Next on the result panel, then the panel as above
    Call,            // the panel's operations called between two frames, as a script would:
                     // the only way to meet a character scene load still on its way
};

// Where in the old stage the jump comes: a condition on the game, then a wait.
struct Phase {
    const char* name;
    std::function<bool(StageJumpTest&)> reached;
    double after;  // seconds after the condition held
    int taps;      // the old stage's aim taps given before waiting for the condition
    Jump jump = Jump::Panel;
};

std::function<bool(StageJumpTest&)> Logged(const char* line) {
    return [line](StageJumpTest& t) { return t.Seen(line); };
}

const Phase kPhases[] = {
    {"LoadOnItsWay", [](StageJumpTest&) { return true; }, 0.0, 0, Jump::Call},
    {"JustLoaded", [](StageJumpTest&) { return true; }, 0.0, 0},
    {"WalkingIn", Logged(" Fin Make Character"), 1.5, 0},
    {"TurningToTheFront", Logged("  now Character on Center"), 0.6, 0},
    {"BalloonAndCloseUp", Logged(" Show Balloon Text"), 0.5, 0},
    {"TargetAboutToShow", Logged("---FinCharEnter"), 0.5, 0},
    {"RingAboutToTurn", [](StageJumpTest& t) { return t.aim->bMoveLine; }, 0.3, 0},
    {"VerticalLineSweeping", [](StageJumpTest& t) { return t.aim->nowLState == LineState::ToRight; }, 1.2, 1},
    {"HorizontalLineSweeping", [](StageJumpTest& t) { return t.aim->nowLState == LineState::ToDown; }, 0.9, 2},
    {"NeedleInFlight", Logged(" -- Show Acupunture"), 0.6, 3},
    {"AfterTheImpact", Logged("FInMove"), 1.0, 3},
    {"SkinsFading", [](StageJumpTest& t) { return t.gm->imgCoverSkin->color.a > 0.0f; }, 0.3, 3},
    {"ZoomingOut", [](StageJumpTest& t) { return t.gm->imgCoverSkin->color.a > 0.0f; }, 1.5, 3},
    {"Reacting", [](StageJumpTest& t) { return t.Seen("   Success !!") || t.Seen("   Ouch !!"); }, 0.3, 3},
    {"WalkingOut", Logged(" FinRotate4Out"), 1.0, 3},
    {"ResultShown", [](StageJumpTest& t) { return t.gm->goPanBtn->ActiveInHierarchy(); }, 0.2, 3},
    {"UnloadingAfterNext", [](StageJumpTest& t) { return t.gm->goPanBtn->ActiveInHierarchy(); }, 0.0, 3,
     Jump::PanelAfterNext},
};

TEST_P(StageJumpTest, TheNewStagePlaysAsAFreshStart) {
    constexpr int kOld = 45, kNew = 50;  // both at the sweep floors: same line tweens
    const Phase& p = GetParam();

    // The reference: a fresh start of the new stage, tapped at fixed frames once it aims,
    // through the reaction and the walk-out to the result panel.
    Boot(kNew);
    ASSERT_TRUE(StepSeeingSetUp()) << "the first frame sets the stage up";
    std::vector<int> taps;
    const int frames = 60 * 32;
    const Trace fresh = Record(frames, taps);
    ASSERT_EQ(taps.size(), 3u) << "the reference never aimed";
    ASSERT_TRUE(gm->goPanBtn->ActiveInHierarchy()) << "the reference reaches the result panel";

    Boot(kOld);
    Step();
    // The old stage: its taps once the aim runs, a second apart.
    for (int k = 0; k < p.taps; ++k) {
        ASSERT_TRUE(RunUntil([&] { return aim->bMoveLine; }, 30));
        RunFor(k == 0 ? 0.3 : 1.0);
        Tap();
    }
    ASSERT_TRUE(RunUntil([&] { return p.reached(*this); }, 40)) << "phase never reached";
    RunFor(p.after);
    bool setUp = false;
    if (p.jump == Jump::Call) {
        tm->OpenPanel4Test();
        tm->OnValueChanged(static_cast<float>(kNew));
        SkipSeen();
        tm->BtnOnSkipToNextStage();
        setUp = Seen(kSetUpLine);  // between frames: the set-up counts as the last frame's
    } else {
        if (p.jump == Jump::PanelAfterNext) {
            ASSERT_TRUE(Click("Next"));
        }
        ASSERT_TRUE(Click("BtnTest"));
        tm->sldStageNum->SetValue(static_cast<float>(kNew));
        SkipSeen();
        ASSERT_TRUE(InputScript::ClickButton("BtnSkipToStage"));
        setUp = StepSeeingSetUp();
    }
    for (int f = 0; f < 120 && !setUp; ++f) setUp = StepSeeingSetUp();
    ASSERT_TRUE(setUp) << "the new stage was never set up";
    ASSERT_EQ(gm->nowStage, kNew);
    int charScenes = 0;
    for (Scene* scene : SceneManager::Loaded()) charScenes += scene->Name() == gm->charSceneName;
    EXPECT_LE(charScenes, 1) << "one character scene at a time";
    const Trace jumped = Record(frames, taps);

    size_t k = 0;
    while (k < fresh.entries.size() && k < jumped.entries.size() && fresh.entries[k] == jumped.entries[k]) ++k;
    if (k < fresh.entries.size() || k < jumped.entries.size()) {
        ADD_FAILURE() << "the new stage differs from a fresh start at entry " << k << ":\n  fresh:  "
                      << (k < fresh.entries.size() ? fresh.entries[k] : "(end)") << "\n  jumped: "
                      << (k < jumped.entries.size() ? jumped.entries[k] : "(end)");
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, StageJumpTest, ::testing::ValuesIn(kPhases),
                         [](const ::testing::TestParamInfo<Phase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ps::test
