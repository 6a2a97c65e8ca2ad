// The earlier patient director in its own character scene: the walk by tweens to the full
// centre position, the real-time waits that the time scale leaves alone, the push-in and the
// camera's snap back, a second enable, and whole stages of the bench scene that carries it.
#include <gtest/gtest.h>

#include <cmath>

#include "aim/AimConMgr.h"
#include "flow/GameMgr.h"
#include "patient/CharConMgr.h"
#include "patient/PatientFixture.h"
#include "platform/Camera.h"
#include "platform/anim/Animator.h"
#include "scenes/CharScene.h"
#include "support/SceneTest.h"

namespace ps::test {
namespace {

// Log lines are noted at the end of the frame that wrote them: two frames either way.
constexpr double kSlack = 2.5 / 60.0;
constexpr const char* kOnCentre = "  now Character on Center";
constexpr const char* kFront = " now Character look at front";

class CharConMgrTest : public PatientTest {
protected:
    // The earlier director's scene with its centre marker moved to `centre` before set-up.
    CharConMgr* Start(const Vec3& centre) {
        SceneManager::Register("CharConTest", [centre](Scene& s) {
            BuildCharSceneCon(s);
            for (SceneObject* o : s.AllObjects())
                if (o->name == "PosCenter") o->transform().SetPosition(centre);
        });
        startReal = Time::realtimeSinceStartup;
        StartStage(gm->nowStageData, "CharConTest");
        SceneObject* o = SceneObject::Find("CharConMgr");
        con = o ? o->GetComponent<CharConMgr>() : nullptr;
        return con;
    }
    Transform* Root() const { return con->trCharRoot.Get(); }
    Transform* Cam() const { return &con->mainCam->transform(); }

    CharConMgr* con = nullptr;
    double startReal = 0;
};

TEST_F(CharConMgrTest, SetUpHidesTheMarkersAndPlacesThePatientAtTheEntry) {
    ASSERT_NE(Start({0.4f, 0.0f, -0.5f}), nullptr);
    EXPECT_FALSE(con->trEnter->gameObject()->ActiveSelf());
    EXPECT_FALSE(con->trCenter->gameObject()->ActiveSelf());
    EXPECT_EQ(Root()->Position(), con->posEnter);
    EXPECT_EQ(con->posEnter, con->trEnter->Position());
    EXPECT_EQ(con->posCenter, Vec3(0.4f, 0.0f, -0.5f));
    EXPECT_EQ(con->posCamStart, Cam()->Position());
    EXPECT_EQ(con->posCamTo, con->posCamStart + Vec3(0, 0, 0.8f));
    EXPECT_EQ(con->gameMgr.Get(), gm) << "found by name";
    EXPECT_FALSE(gm->goBtnSkip->ActiveSelf()) << "the earlier director never registers";
}

// Walk-in: one frame and 0.5 s of real time, then 1.2 s of tween (shortened by the time scale);
// the stop, 0.5 s real, the 1.0 s turn; FinCharEnter with the push-in, and the camera back at
// its start 2.0 s real later whatever the scale.
TEST_F(CharConMgrTest, TimingsAndPositionsAtTimeScaleOneAndThree) {
    struct Case {
        float scale;
        Vec3 centre;
    };
    for (const Case c : {Case{1.0f, {0.0f, 0.0f, -0.5f}}, Case{1.0f, {0.37f, 0.02f, -0.3f}},
                         Case{3.0f, {-0.45f, 0.0f, -0.7f}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " centre x " << c.centre.x);
        ResetLog();
        Time::timeScale = c.scale;
        ASSERT_NE(Start(c.centre), nullptr);

        // The real-time wait starts at the end of the first frame.
        Tick();
        const double walkStart = startReal + kFrame + CharConMgr::kEnterWalkDelayReal;
        RunTicks(CharConMgr::kEnterWalkDelayReal - 2 * kFrame);
        EXPECT_EQ(Root()->Position(), con->posEnter) << "still waiting";
        ASSERT_TRUE(RunUntilLogged(kOnCentre, 10));
        // To the frame: one frame, 0.5 s real, 1.2 s of game time.
        EXPECT_NEAR(At(kOnCentre).real - walkStart, CharConMgr::kEnterWalkSeconds / c.scale, kFrame / 2);
        EXPECT_EQ(Root()->Position(), c.centre) << "the full centre, x included";

        ASSERT_TRUE(RunUntilLogged(kFront, 10));
        EXPECT_NEAR(At(kFront).real - At(kOnCentre).real,
                    CharConMgr::kStopDelayReal + CharConMgr::kFrontTurnSeconds / c.scale, kSlack);
        EXPECT_NEAR(Root()->EulerAngles().y, 0.0f, 1e-3f);
        ASSERT_TRUE(Times("---FinCharEnter") == 1);
        EXPECT_EQ(At("---FinCharEnter").real, At(kFront).real) << "hand-over as the push-in starts";

        // Pushed in after 1.0 s of game time, back at the start 2.0 s real after the hand-over.
        const double handOver = At(kFront).real;
        RunTicks(CharConMgr::kPushInSeconds / c.scale + 2 * kFrame);
        EXPECT_EQ(Cam()->Position(), con->posCamTo);
        while (Time::realtimeSinceStartup < handOver + CharConMgr::kCamBackReal - kSlack) Tick();
        EXPECT_EQ(Cam()->Position(), con->posCamTo) << "still pushed in";
        RunTicks(2 * kSlack);
        EXPECT_EQ(Cam()->Position(), con->posCamStart);
        EndStage();
        Time::timeScale = 1.0f;
    }
}

// At the centre the walk clip gives way to the stop: the controller's trigger for it is
// "stop_walk", and a trigger it does not know would leave the patient walking on the spot.
TEST_F(CharConMgrTest, TheWalkClipStopsAtTheCentre) {
    ASSERT_NE(Start({0.0f, 0.0f, -0.5f}), nullptr);
    ASSERT_TRUE(con->charAnimator);
    ASSERT_TRUE(RunUntilLogged(kOnCentre, 10));
    EXPECT_EQ(con->charAnimator->GetCurrentStateName(0), "walk_in");
    RunTicks(CharConMgr::kStopDelayReal / 2);
    EXPECT_EQ(con->charAnimator->GetCurrentStateName(0), "stop");
}

TEST_F(CharConMgrTest, ASecondEnableRepeatsTheWholeSetUp) {
    ASSERT_NE(Start({0.2f, 0.0f, -0.5f}), nullptr);
    ASSERT_TRUE(RunUntilLogged("---FinCharEnter", 10));
    RunTicks(CharConMgr::kCamBackReal + 0.1);
    ASSERT_EQ(Root()->Position(), Vec3(0.2f, 0.0f, -0.5f));

    con->gameObject()->SetActive(false);
    con->gameObject()->SetActive(true);
    EXPECT_EQ(Root()->Position(), con->posEnter) << "back at the door at once";
    EXPECT_EQ(con->posCamStart, Cam()->Position());
    ASSERT_TRUE(RunUntilLogged(kOnCentre, 10, 2)) << "walks in again";
    EXPECT_EQ(Root()->Position(), Vec3(0.2f, 0.0f, -0.5f));
    ASSERT_TRUE(RunUntilLogged("---FinCharEnter", 10, 2));
    EXPECT_EQ(Times(kFront), 2u);
}

// Whole stages of the bench scene: the earlier director brings the patient in, the aim and the
// shot follow, and the stage ends on the shot with the result panel (Retry only after a loss).
class CharConBenchTest : public SceneTest {};

TEST_F(CharConBenchTest, StagesEndOnTheShotWithTheResultPanel) {
    ASSERT_NE(SceneManager::LoadScene("Bench_CharConMgr"), nullptr);
    SceneObject* o = SceneObject::Find("GameMgr");
    ASSERT_NE(o, nullptr);
    GameMgr* gm = o->GetComponent<GameMgr>();
    AimConMgr* aim = gm->aimConMgr.Get();
    EXPECT_EQ(gm->charSceneName, kCharSceneConName);
    struct Case {
        bool win;
        const char* button;
    };
    int stage = 1;
    for (const Case c : {Case{true, "Next"}, Case{false, "Retry"}, Case{false, "Next"}}) {
        SCOPED_TRACE(testing::Message() << "stage " << stage << (c.win ? " won" : " lost"));
        ASSERT_TRUE(RunUntil([&] { return aim->bMoveLine; }, 20)) << "the aim never started";
        EXPECT_EQ(gm->nowStage, stage);
        EXPECT_NE(SceneObject::Find("CharConMgr"), nullptr);
        EXPECT_FALSE(gm->goBtnSkip->ActiveInHierarchy());
        // Tap when each line crosses the target, or the vertical line well beside it.
        const Vec2 goal = gm->nowTargetPos + Vec2(c.win ? 0.0f : (gm->nowTargetPos.x < 0 ? 1.5f : -1.5f), 0.0f);
        Tap();
        ASSERT_TRUE(RunUntil([&] { return std::fabs(aim->trVLine->Position().x - goal.x) < 0.04f; }, 10));
        Tap();
        ASSERT_TRUE(RunUntil([&] { return std::fabs(aim->trHLine->Position().y - goal.y) < 0.04f; }, 10));
        Tap();
        ASSERT_TRUE(RunUntil([&] { return gm->goPanBtn->ActiveInHierarchy(); }, 10)) << "no result panel";
        EXPECT_TRUE(Logged(" GameMgr: no patient director for the zoom-out; the stage ends on the shot"));
        EXPECT_EQ(gm->bNowWin, c.win);
        EXPECT_EQ(gm->goBtnRetry->ActiveInHierarchy(), !c.win);
        ASSERT_TRUE(Click(c.button));
        if (std::string(c.button) == "Next") ++stage;
    }
    ASSERT_TRUE(RunUntil([&] { return aim->bMoveLine; }, 20));
    EXPECT_EQ(gm->nowStage, 3);
    EXPECT_EQ(Prefs::GetInt("maxstage"), 1);
    EXPECT_EQ(LoggedCount("  now Character on Center"), 4) << "each stage walked its own patient in";
}

}  // namespace
}  // namespace ps::test
