/*
 * Fires the needle and checks what happens at the impact and afterwards. Most shots enter through
 * GameMgr::ShowAcupunture, which passes the outcome and the point to the needle; the impact logs
 * "FInMove", gives sound, effects and vibration, and schedules FinNeedleAni, which returns the
 * stage to the flow. Other tests call ShotNeedle, ShotNeedleNew or SetIdle directly. The world
 * comes from AimWorld, where GameMgr's own frame hooks are off but direct calls to it still work.
 */
#include <cmath>

#include "aim/AimFixture.h"
#include "platform/anim/Animator.h"
#include "platform/Haptics.h"

namespace ps::test {
namespace {

// One outcome and the feedback expected for it. Pain, with its "ouch" and blood, needs a shot that
// neither wins nor goes beside the body.
struct ShotCase {
    const char* name;
    bool win, sky, haptics;
    const char* trigger;
    // Compared as a whole list, so an extra sound or another order fails as well.
    std::vector<std::string> sounds;
    int vibrateMs;  // 0: none
    bool blood;
};

class NeedleShotTest : public AimWorld, public ::testing::WithParamInterface<ShotCase> {
protected:
    Animator* Hand() const { return needle->handAnimator.Get(); }
};

TEST_P(NeedleShotTest, ImpactFeedbackFollowsTheOutcome) {
    const ShotCase& c = GetParam();
    settingsData->bOnHaptic = c.haptics;
    ASSERT_NE(Hand(), nullptr);
    const Vec2 point(0.4f, -0.3f);

    gm->ShowAcupunture(c.win, point, c.sky);
    const Vec3 impact(point.x, point.y, gm->targetZ);
    // With a target depth of 0, a shot that lost its depth would still pass the position checks.
    ASSERT_NE(gm->targetZ, 0.0f);
    EXPECT_EQ(needle->targetPos, impact);
    EXPECT_EQ(needle->trNeedlePoint->Position(), impact);
    EXPECT_EQ(needle->bSky, c.sky);
    EXPECT_TRUE(Hand()->GetTrigger(c.trigger));
    // The two triggers exclude each other: "move_fail" belongs to the shot beside the body, "move"
    // to the others.
    EXPECT_FALSE(Hand()->GetTrigger(std::string(c.trigger) == "move" ? "move_fail" : "move"));

    // 1.1 s is just short of the impact at 1.2 s, so no sound or ring may have started; the 0.15 s
    // below carries the time past it to 1.25 s.
    RunFor(1.1);
    EXPECT_FALSE(Logged("FInMove"));
    EXPECT_TRUE(OneShotOrder().empty());
    EXPECT_FALSE(fxMgr->fxList[0]->psMe->IsEmitting());

    RunFor(0.15);
    EXPECT_TRUE(Logged("FInMove"));
    EXPECT_EQ(OneShotOrder(), c.sounds);

    SceneObject* ring = Fx(FxMgr::fx::ring);
    EXPECT_EQ(ring->transform().Position(), impact);
    EXPECT_TRUE(ring->GetComponent<ParticleEmitter>()->IsEmitting());
    SceneObject* blood = Fx(FxMgr::fx::blood);
    EXPECT_EQ(blood->GetComponent<ParticleEmitter>()->IsEmitting(), c.blood);
    if (c.blood) {
        EXPECT_EQ(blood->transform().Position(), impact);
    }

    const auto& buzz = Haptics::Recorded();
    if (c.vibrateMs == 0) {
        EXPECT_TRUE(buzz.empty());
    } else {
        // Asserted before the first entry is read; it also rules out a second vibration from the
        // same impact.
        ASSERT_EQ(buzz.size(), 1u);
        EXPECT_EQ(buzz[0].kind, HapticEvent::Kind::Vibrate);
        EXPECT_EQ(buzz[0].durationMs, c.vibrateMs);
        EXPECT_EQ(buzz[0].amplitude, 190);
    }
}

// The two cases with haptics off repeat the win and the pain: only the vibration drops out, while
// sounds and blood stay the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeedleShotTest,
    ::testing::Values(ShotCase{"Win", true, false, true, "move", {"hit", "effect"}, 150, false},
                      ShotCase{"PainOnTheBody", false, false, true, "move", {"hit", "effect", "ouch"}, 550, true},
                      ShotCase{"BesideTheBody", false, true, true, "move_fail", {"hit", "effect"}, 550, false},
                      ShotCase{"WinHapticsOff", true, false, false, "move", {"hit", "effect"}, 0, false},
                      ShotCase{"PainHapticsOff", false, false, false, "move", {"hit", "effect", "ouch"}, 0, true}),
    [](const ::testing::TestParamInfo<ShotCase>& i) { return std::string(i.param.name); });

using NeedleConTest = AimWorld;

TEST_F(NeedleConTest, ImpactAfterOnePointTwoSecondsThenHandBackAfterTwo) {
    const double t0 = Time::time;
    gm->ShowAcupunture(true, {0.0f, 0.0f}, false);
    ASSERT_TRUE(RunUntil([] { return Log::Contains("FInMove"); }, 2.0));
    // RunUntil can notice the impact only on a whole frame, hence the tolerance of one step.
    EXPECT_NEAR(Time::time - t0, 1.2, Engine::kFixedStep + 1e-6);
    EXPECT_TRUE(needle->IsInvoking("FinNeedleAni"));

    // The hand-back is timed from the impact, not from the shot: 1.2 + 2 = 3.2 s.
    ASSERT_TRUE(RunUntil([&] { return !needle->IsInvoking("FinNeedleAni"); }, 3.0));
    EXPECT_NEAR(Time::time - t0, 3.2, Engine::kFixedStep + 1e-6);

    // The stage flow took over: its hide sequence sends the hand back to rest.
    const Vec3 rest = needle->startPos;
    // The rig is pushed off its resting place first; otherwise the wait below would be met at once
    // and prove nothing.
    needle->trNeedleMove->SetPosition(rest + Vec3(0, 1, 0));
    ASSERT_TRUE(RunUntil([&] { return needle->trNeedleMove->Position() == rest; }, 1.0));
    EXPECT_EQ(LoggedCount("FInMove"), 1);
}

// The delay runs in scaled time: at scale 3 the 1.2 s pass in 0.4 s of real time.
TEST_F(NeedleConTest, TheShotFollowsTheTimeScale) {
    Time::timeScale = 3.0f;
    const double real0 = Time::realtimeSinceStartup;
    gm->ShowAcupunture(false, {0.0f, 0.0f}, true);
    ASSERT_TRUE(RunUntil([] { return Log::Contains("FInMove"); }, 2.0));
    EXPECT_NEAR(Time::realtimeSinceStartup - real0, 0.4, Engine::kFixedStep + 1e-6);
}

// The marker jumps to the point as soon as the shot starts, while the tip below it has to be
// brought there by the hand's movement. The tip is therefore measured at the impact.
TEST_F(NeedleConTest, TheNeedleTipReachesThePointBeforeTheImpact) {
    Transform* tip = needle->trNeedlePoint->Find("Hand/HandRig/NeedleTip");
    ASSERT_NE(tip, nullptr);
    const Vec2 point(-0.8f, 1.1f);
    const Vec3 before = tip->Position();
    EXPECT_GT(glm::distance(before, Vec3(point, gm->targetZ)), 1.0f);  // resting off the point
    gm->ShowAcupunture(true, point, false);
    ASSERT_TRUE(RunUntil([] { return Log::Contains("FInMove"); }, 2.0));
    const Vec3 at = tip->Position();
    EXPECT_NEAR(at.x, point.x, 0.02f);
    EXPECT_NEAR(at.y, point.y, 0.02f);
    EXPECT_NEAR(at.z, gm->targetZ, 0.02f);
}

TEST_F(NeedleConTest, SetIdleSendsTheHandOutAndTheRigToRest) {
    // startPos was taken during the first frame, which the fixture's SetUp has already run.
    const Vec3 rest = needle->startPos;
    EXPECT_EQ(rest, needle->trNeedleMove->Position());
    needle->trNeedleMove->SetPosition(rest + Vec3(1, 2, 0));
    needle->SetIdle();
    EXPECT_TRUE(needle->handAnimator->GetTrigger("out"));
    EXPECT_EQ(needle->trNeedleMove->Position(), rest);
}

// ShotNeedle moves the rig itself in about 1 s and sets no "move" trigger; the impact follows from
// the arrival.
TEST_F(NeedleConTest, TweenDrivenShotFliesTheRigAndImpactsOnArrival) {
    const Vec3 to(1.0f, -1.0f, 0.25f);  // its own depth is kept
    // Set beforehand to show that this kind of shot leaves the flag as it was, unlike
    // ShotNeedleNew, which is given the value.
    needle->bSky = true;
    gm->bNowWin = true;
    const double t0 = Time::time;
    needle->ShotNeedle(to);
    EXPECT_EQ(needle->targetPos, to);
    EXPECT_FALSE(needle->handAnimator->GetTrigger("move"));
    ASSERT_TRUE(RunUntil([] { return Log::Contains("FInMove"); }, 2.0));
    EXPECT_NEAR(Time::time - t0, 1.0, 2 * Engine::kFixedStep);
    const Vec3 at = needle->trNeedleMove->Position();
    EXPECT_NEAR(glm::distance(at, to), 0.0f, 1e-4f);
    EXPECT_TRUE(needle->bSky);
    // The rig carries the point marker along; the marker is not placed separately.
    EXPECT_EQ(needle->trNeedlePoint->LocalPosition(), Vec3(0.0f));
    EXPECT_EQ(Fx(FxMgr::fx::ring)->transform().Position(), to);
}

TEST_F(NeedleConTest, MissingReferencesLogInsteadOfCrashing) {
    needle->handAnimator.Reset();
    needle->gameMgr.Reset();
    needle->ShotNeedleNew(Vec3(0.1f, 0.2f, 0.7f), false);
    EXPECT_EQ(needle->targetPos, Vec3(0.1f, 0.2f, 0.7f));
    // Long enough for the impact at 1.2 s and the hand-back at 3.2 s, since the missing gameMgr
    // matters at the second. The missing animator must not hold up either.
    RunFor(3.5);
    EXPECT_TRUE(Logged("FInMove"));
    EXPECT_TRUE(Logged(" NeedleCon: handAnimator is not set, no \"move\""));
    EXPECT_TRUE(Logged(" NeedleCon: gameMgr is not set, nobody takes the stage back"));
}

}  // namespace
}  // namespace ps::test
