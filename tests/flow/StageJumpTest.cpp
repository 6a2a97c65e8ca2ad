// A jump from the testers' panel in the middle of a stage: whatever the old stage was doing,
// the new stage plays exactly as a fresh start of that stage. Each case plays a fresh start of
// the target stage once as the reference, then starts another stage, jumps at one of its
// phases and compares the new stage with the reference: every log line and a sample of the
// visible state, frame by frame from the stage's set-up, with the same taps at the same frames.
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
#include "tools/TestMgr.h"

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

class StageJumpTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        LaunchOptions::startStage = 0;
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
    // screen centre at the given frames (counted from the set-up frame).
    Trace Record(int frames, const std::vector<int>& taps) {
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

// Where in the old stage the jump comes: a condition on the game, then a wait.
struct Phase {
    const char* name;
    std::function<bool()> reached;
    double after;  // seconds after the condition held
    int taps;      // the old stage's aim taps given before waiting for the condition
};

TEST_F(StageJumpTest, AJumpAtAnyPhasePlaysTheNewStageAsAFreshStart) {
    constexpr int kOld = 45, kNew = 50;  // both at the sweep floors: same line tweens

    // The reference: a fresh start of the new stage, with taps at fixed frames once it aims.
    Boot(kNew);
    ASSERT_TRUE(StepSeeingSetUp()) << "the first frame sets the stage up";
    // When the aim starts, counted in frames after the set-up frame; the taps follow it.
    int aimFrame = 0;
    while (!aim->bMoveLine && aimFrame < 60 * 30) {
        Step();
        ++aimFrame;
    }
    ASSERT_TRUE(aim->bMoveLine);
    const std::vector<int> taps = {aimFrame + 20, aimFrame + 20 + 40, aimFrame + 20 + 40 + 55};
    const int frames = taps.back() + 60 * 16;  // through the reaction and walk-out to the result
    Boot(kNew);
    ASSERT_TRUE(StepSeeingSetUp());
    const Trace fresh = Record(frames, taps);
    ASSERT_TRUE(gm->goPanBtn->ActiveInHierarchy()) << "the reference reaches the result panel";

    auto logged = [this](const char* line) {
        return [this, line] { return Logged(line); };
    };
    const Phase phases[] = {
        {"loading", [] { return true; }, 0.0, 0},
        {"walking in", logged(" Fin Make Character"), 1.5, 0},
        {"turning to the front", logged("  now Character on Center"), 0.6, 0},
        {"balloon and close-up", logged(" Show Balloon Text"), 0.5, 0},
        {"target about to show", logged("---FinCharEnter"), 0.5, 0},
        {"ring about to turn", [this] { return aim->bMoveLine; }, 0.3, 0},
        {"vertical line sweeping", [this] { return aim->nowLState == LineState::ToRight; }, 1.2, 1},
        {"horizontal line sweeping", [this] { return aim->nowLState == LineState::ToDown; }, 0.9, 2},
        {"needle in flight", logged(" -- Show Acupunture"), 0.6, 3},
        {"after the impact", logged("FInMove"), 1.0, 3},
        {"skins fading", [this] { return gm->imgCoverSkin->color.a > 0.0f; }, 0.3, 3},
        {"zooming out", [this] { return gm->imgCoverSkin->color.a > 0.0f; }, 1.5, 3},
        {"reacting", [this] { return Logged("   Success !!") || Logged("   Ouch !!"); }, 0.3, 3},
        {"walking out", logged(" FinRotate4Out"), 1.0, 3},
        {"result shown", [this] { return gm->goPanBtn->ActiveInHierarchy(); }, 0.2, 3},
        {"unloading after Next", [this] { return gm->goPanBtn->ActiveInHierarchy(); }, -1.0, 3},
    };
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.name);
        Boot(kOld);
        Step();
        // The old stage: its taps once the aim runs, a second apart.
        for (int k = 0; k < p.taps; ++k) {
            ASSERT_TRUE(RunUntil([&] { return aim->bMoveLine; }, 30));
            RunFor(k == 0 ? 0.3 : 1.0);
            Tap();
        }
        ASSERT_TRUE(RunUntil([&] { return p.reached(); }, 40)) << "phase never reached";
        if (p.after >= 0) {
            RunFor(p.after);
        } else {
            ASSERT_TRUE(Click("Next"));
        }

        // The tester's way: the T button, the slider, Play.
        ASSERT_TRUE(Click("BtnTest"));
        tm->sldStageNum->SetValue(static_cast<float>(kNew));
        SkipSeen();
        ASSERT_TRUE(InputScript::ClickButton("BtnSkipToStage"));
        bool setUp = StepSeeingSetUp();
        for (int f = 0; f < 120 && !setUp; ++f) setUp = StepSeeingSetUp();
        ASSERT_TRUE(setUp) << "the new stage was never set up";
        ASSERT_EQ(gm->nowStage, kNew);
        const Trace jumped = Record(frames, taps);

        size_t k = 0;
        while (k < fresh.entries.size() && k < jumped.entries.size() && fresh.entries[k] == jumped.entries[k]) ++k;
        if (k < fresh.entries.size() || k < jumped.entries.size()) {
            ADD_FAILURE() << "the new stage differs from a fresh start at entry " << k << ":\n  fresh:  "
                          << (k < fresh.entries.size() ? fresh.entries[k] : "(end)") << "\n  jumped: "
                          << (k < jumped.entries.size() ? jumped.entries[k] : "(end)");
        }
    }
}

}  // namespace
}  // namespace ps::test
