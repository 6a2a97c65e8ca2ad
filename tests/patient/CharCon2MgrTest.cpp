// The patient director in the real character scene: set-up, the chain of sequences with its
// real-time and game-time waits, the close-up, the zoom-out, the walk-out and the result.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "patient/CharCamCon.h"
#include "patient/CharCon2.h"
#include "patient/CharCon2Mgr.h"
#include "patient/PatientFixture.h"
#include "platform/Camera.h"
#include "platform/nav/NavAgent.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/MeshCollider.h"
#include "scenes/CharScene.h"

namespace ps::test {
namespace {

// One frame of slack either way: log lines are seen at the end of the frame that wrote them.
constexpr double kSlack = 2.5 / 60.0;

class CharCon2MgrTest : public PatientTest {
protected:
    Camera* MainCam() const { return director->mainCam.Get(); }
    Camera* ZoomCam() const { return director->zoomCam.Get(); }
    NavAgent* Nav() const { return Patient()->GetComponent<NavAgent>(); }
    int MeshColliders() const {
        return static_cast<int>(Patient()->GetComponentsInChildren<MeshCollider>().size());
    }
    bool Shown(const Ref<SceneObject>& o) const { return o && o->ActiveInHierarchy(); }
};

TEST_F(CharCon2MgrTest, SetUpReadsTheRecordAndTheScene) {
    struct Case {
        Vec3 zoom;
        bool sick;
        const char* line;
    };
    const Vec3 sceneZoom(0.0f, 1.1f, -1.7f);
    for (Case c : {Case{{0, 0, 0}, true, " --- Default zoomCam position"},
                   Case{{0.3f, 1.0f, -1.2f}, false, " --- has zoomCam position"},
                   Case{{0, 0, 0.001f}, true, " --- has zoomCam position"}}) {
        SCOPED_TRACE(c.line);
        ResetLog();
        auto record = KidRecord();
        record.zoomCamPos = c.zoom;
        record.bSickMotion = c.sick;
        ASSERT_NE(StartStage(record), nullptr);
        ASSERT_NE(Patient(), nullptr);
        EXPECT_TRUE(Logged(" Fin Make Character"));
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(director->posCamZoom, c.zoom == Vec3(0.0f) ? sceneZoom : c.zoom);
        EXPECT_EQ(gm->charCon2Mgr.Get(), director);
        EXPECT_TRUE(Shown(gm->goBtnSkip)) << "registering shows Skip";
        EXPECT_FALSE(ZoomCam()->IsEnabled());
        EXPECT_EQ(Patient()->transform().Position(), director->posEnter);
        EXPECT_EQ(director->posEnter, director->trEnter->Position());
        EXPECT_EQ(director->posCamStart, CharCamCon::kPosCenter) << "first value: the follow camera's centre";
        EXPECT_FLOAT_EQ(director->sizeCamStart, MainCam()->orthographicSize);
        EXPECT_FLOAT_EQ(director->sizeCamZoom, ZoomCam()->orthographicSize);
        EXPECT_EQ(Patient()->transform().Parent(), director->trCharRootNew.Get());
        EXPECT_EQ(MainCam()->gameObject()->GetComponent<CharCamCon>()->trChar.Get(), &Patient()->transform());
        Animator* anim = Patient()->GetComponent<Animator>();
        EXPECT_FLOAT_EQ(anim->GetLayerWeight(1), c.sick ? 1.0f : 0.0f);
        EndStage();
        gm->goBtnSkip->SetActive(false);
    }
}

TEST_F(CharCon2MgrTest, CentreIsAtXZeroAndTheCameraStartsAtItsSpotWhateverTheSceneHolds) {
    SceneManager::Register("CharScene_Moved", [](Scene& s) {
        BuildCharScene(s);
        for (SceneObject* o : s.AllObjects()) {
            if (o->name == "PosCenter") o->transform().SetPosition({0.9f, 0.0f, -0.3f});
            if (o->name == "Main Camera") o->transform().SetPosition({5, 5, 5});
        }
    });
    for (int stage = 0; stage < 2; ++stage) {
        ASSERT_NE(StartStage(KidRecord(), "CharScene_Moved"), nullptr);
        EXPECT_EQ(MainCam()->transform().Position(), Vec3(-2, 1.3f, -3)) << "stage " << stage;
        EXPECT_EQ(director->posCenter, Vec3(0.0f, 0.0f, -0.3f));
        ASSERT_TRUE(RunUntilLogged(" Fin Make Character", 1));
        RunTicks(0.6);  // the walk starts 0.5 s in
        ASSERT_TRUE(Nav()->HasPath());
        EXPECT_NEAR(Nav()->Destination().x, 0.0f, 0.05f);
        EXPECT_NEAR(Nav()->Destination().z, -0.3f, 0.05f);
        RunTicks(1.0);  // the camera moves with nobody before the link zone
        EndStage();
    }
}

TEST_F(CharCon2MgrTest, ChainRunsWithItsTimings) {
    ASSERT_NE(StartStage(KidRecord()), nullptr);
    ASSERT_TRUE(RunUntilLogged(" CamLink Trigger Enter", 15));
    EXPECT_EQ(MainCam()->transform().Parent(), &Patient()->transform()) << "the camera rides along";
    ASSERT_TRUE(RunUntilLogged("  now Character on Center", 15));
    const Seen centre = At("  now Character on Center");
    EXPECT_FALSE(Shown(gm->goBtnSkip));
    EXPECT_EQ(MainCam()->transform().Parent(), nullptr) << "released at the centre";
    EXPECT_EQ(director->posCamStart, MainCam()->transform().Position());
    EXPECT_NEAR(director->posCamStart.x, 0.0f, 0.15f) << "the ride ends square in front of the patient";
    EXPECT_TRUE(Nav()->isStopped);

    // Turn to the front: 0.5 s real, then a 0.5 s move and a 1.0 s turn; the move's end runs
    // the turn's completion action.
    ASSERT_TRUE(RunUntilLogged(" now Character look at front", 3));
    const Seen front = At(" now Character look at front");
    EXPECT_NEAR(front.real - centre.real, 1.0, kSlack);
    const Transform& pt = Patient()->transform();
    EXPECT_NEAR(pt.Position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(pt.Position().z, -0.5f, 1e-4f);
    EXPECT_GT(std::fabs(pt.EulerAngles().y - 180.0f), 20.0f) << "the turn still has half to go";
    EXPECT_TRUE(ZoomCam()->IsEnabled());
    EXPECT_FALSE(MainCam()->IsEnabled());
    EXPECT_EQ(ZoomCam()->transform().Position(), director->posCamStart);
    EXPECT_FLOAT_EQ(ZoomCam()->orthographicSize, director->sizeCamStart);
    RunTicks(0.6);
    EXPECT_NEAR(pt.EulerAngles().y, 180.0f, 1e-3f);

    // Close-up: 2.0 s hold, then the move and the hand-over; the body is baked 3.0 s later.
    ASSERT_TRUE(RunUntilLogged("---FinCharEnter", 3));
    const Seen enter = At("---FinCharEnter");
    EXPECT_NEAR(enter.game - front.game, 2.0, kSlack);
    EXPECT_EQ(MeshColliders(), 0);
    RunTicks(1.05);
    EXPECT_LT(glm::distance(ZoomCam()->transform().Position(), director->posCamZoom), 1e-4f);
    while (Time::time < enter.game + 3.0 - kSlack) {
        ASSERT_EQ(MeshColliders(), 0) << "no body to hit before the bake, at " << Time::time - enter.game;
        Tick();
    }
    ASSERT_TRUE(RunUntilLogged(" --- SetMeshCollider !!", 0.2));
    EXPECT_NEAR(At(" --- SetMeshCollider !!").game - enter.game, 3.0, kSlack);
    ASSERT_GT(MeshColliders(), 0);
    for (MeshCollider* mc : Patient()->GetComponentsInChildren<MeshCollider>()) {
        EXPECT_EQ(mc->gameObject()->tag, "char_mesh");
        EXPECT_EQ(mc->gameObject()->layer, Layers::NameToLayer("char_mesh"));
        ASSERT_TRUE(mc->sharedMesh);
        EXPECT_GT(mc->sharedMesh->TriangleCount(), 100u);
    }
}

TEST_F(CharCon2MgrTest, SkipSpeedsTheWalkInOnlyUntilTheCentre) {
    double walk[2] = {0, 0};
    for (int skip = 0; skip < 2; ++skip) {
        ASSERT_NE(StartStage(KidRecord()), nullptr);
        const double start = Time::realtimeSinceStartup;
        if (skip) gm->BtnOnSkip();
        EXPECT_FLOAT_EQ(Time::timeScale, skip ? 3.0f : 1.0f);
        while (!Nav()->HasPath() && Time::realtimeSinceStartup < start + 2) Tick();
        EXPECT_NEAR(Time::realtimeSinceStartup - start, 0.5, kSlack) << "a real-time wait, skip or not";
        const double walkStart = Time::realtimeSinceStartup;
        ASSERT_TRUE(RunUntilLogged("  now Character on Center", 15, skip + 1));
        walk[skip] = At("  now Character on Center", skip).real - walkStart;
        EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);
        ASSERT_TRUE(RunUntilLogged(" now Character look at front", 3, skip + 1));
        EXPECT_NEAR(At(" now Character look at front", skip).real - At("  now Character on Center", skip).real, 1.0,
                    kSlack)
            << "the turn runs at normal speed";
        EndStage();
    }
    EXPECT_NEAR(walk[0] / walk[1], 3.0, 0.3) << walk[0] << " s against " << walk[1] << " s";
}

class CharCon2MgrOutcomeTest : public CharCon2MgrTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CharCon2MgrOutcomeTest, ZoomOutReactionAndWalkOut) {
    const bool win = GetParam();
    ASSERT_NE(StartStage(KidRecord()), nullptr);
    gm->BtnOnSkip();  // quicker walk-in; the centre puts the scale back to 1
    ASSERT_TRUE(RunToAim());
    RunTicks(3.5);  // past the bake
    ASSERT_EQ(Time::timeScale, 1.0f);

    // What GameMgr does after the shot.
    gm->bNowWin = win;
    director->bWin = win;
    director->StartSequence(director->CoZoomOut(win));
    const double t0 = Time::time;
    const float zoomSize = director->sizeCamZoom, startSize = director->sizeCamStart;
    // The close-up is shown at the main camera's size, and the zoom-out's size tween starts
    // from the zoom camera's: the two are the same, or the zoom-out opens with a jump.
    EXPECT_FLOAT_EQ(startSize, 5.0f);
    EXPECT_FLOAT_EQ(zoomSize, 5.0f);
    const Vec3 closeUp = ZoomCam()->transform().Position();
    float widest = 0;
    for (double t = 0; t < 1.05 - kFrame / 2; t += kFrame) {
        RunTicks(kFrame);
        widest = std::max(widest, std::abs(ZoomCam()->orthographicSize - startSize));
        if (t < 0.5 - 1.5 * kFrame) {
            EXPECT_EQ(ZoomCam()->transform().Position(), closeUp) << "nothing moves for 0.5 s";
        }
    }
    EXPECT_LT(widest, 1e-4f) << "the view keeps its size through the zoom-out";
    // The zoom camera is perspective: the size is its field of view.
    ASSERT_FALSE(ZoomCam()->orthographic);
    EXPECT_NEAR(ZoomCam()->fieldOfView, glm::degrees(2.0f * std::atan(5.0f / 7.9f)), 1e-3f);
    RunTicks(0.5 - kFrame);
    EXPECT_FLOAT_EQ(ZoomCam()->orthographicSize, startSize);
    EXPECT_LT(glm::distance(ZoomCam()->transform().Position(), director->posCamStart), 1e-4f);
    EXPECT_TRUE(ZoomCam()->IsEnabled()) << "the swap waits 1.5 s of real time";
    RunTicks(0.5);
    EXPECT_FALSE(ZoomCam()->IsEnabled());
    EXPECT_TRUE(MainCam()->IsEnabled());
    CharCon2* con = director->charCon.Get();
    EXPECT_EQ(con->bMissCheck, !win);

    // Reaction: 0.5 s, five throbs of 0.2 s, the end pose, sound; the state's length (+0.5 s
    // after a win) later the director turns the patient away.
    const std::string sound = win ? "sound:win" : "sound:miss";
    ASSERT_TRUE(RunUntilLogged(sound, 3));
    EXPECT_NEAR(At(sound).game - t0, 2.0 + 0.5 + 1.0, kSlack);
    const Vec3 endScale = win ? KidRecord().okScale : KidRecord().missScale;
    EXPECT_EQ(con->trTargetObject->LocalScale(), endScale);
    ASSERT_TRUE(RunUntilLogged(" ---- Fin Show Reaction", 4));
    EXPECT_NEAR(At(" ---- Fin Show Reaction").game - At(sound).game,
                win ? TestClips::kWin + 0.5 : TestClips::kPain, kSlack);
    ASSERT_TRUE(RunUntilLogged(" FinRotate4Out", 2));
    EXPECT_NEAR(At(" FinRotate4Out").real - At(" ---- Fin Show Reaction").real, 0.3 + 0.5, kSlack);
    EXPECT_NEAR(Patient()->transform().EulerAngles().y, 270.0f, 1e-3f);

    // Walk-out: Skip shows again; after a win the fixed 0.95, after a loss the step speed.
    EXPECT_TRUE(Shown(gm->goBtnSkip));
    EXPECT_EQ(MainCam()->transform().Parent(), &Patient()->transform());
    const double out = At(" FinRotate4Out").real;
    bool speedsRight = true;
    while (Time::realtimeSinceStartup < out + 2.5 - kSlack) {
        Tick();
        const float expected = win ? CharCon2Mgr::kWinWalkOutSpeed : TestClips::kWalkOutStep;
        if (Time::realtimeSinceStartup > out + 0.4 && std::fabs(Nav()->speed - expected) > 1e-6f) speedsRight = false;
        EXPECT_FALSE(Shown(gm->goPanBtn)) << "no result before 2.5 s of real time";
    }
    EXPECT_TRUE(speedsRight) << "speed " << Nav()->speed;
    EXPECT_EQ(MainCam()->transform().Parent(), nullptr) << "released 2.0 s into the walk-out";
    RunTicks(2 * kSlack);
    EXPECT_TRUE(Shown(gm->goPanBtn));
    EXPECT_EQ(Shown(gm->goBtnRetry), !win);

    // The exit trigger stops the patient; the link zone does not fire a second time.
    const Vec3 camAfterRelease = MainCam()->transform().Position();
    ASSERT_TRUE(RunUntil([&] { return Nav()->isStopped; }, 8));
    EXPECT_LT(glm::distance(Patient()->transform().Position(), director->posEnter), 0.5f);
    EXPECT_EQ(LoggedCount(" CamLink Trigger Enter"), 1);
    EXPECT_EQ(MainCam()->transform().Position(), camAfterRelease);
}

INSTANTIATE_TEST_SUITE_P(WinAndLoss, CharCon2MgrOutcomeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Win" : "Loss"; });

TEST_F(CharCon2MgrTest, SkipDuringTheWalkOutLeavesTheRealTimeWait) {
    ASSERT_NE(StartStage(KidRecord()), nullptr);
    gm->BtnOnSkip();
    ASSERT_TRUE(RunToAim());
    gm->bNowWin = true;
    director->CallReaction(true);
    ASSERT_TRUE(RunUntilLogged(" FinRotate4Out", 10));
    gm->BtnOnSkip();
    const double out = At(" FinRotate4Out").real;
    Transform* cam = &MainCam()->transform();
    RunTicks(0.55);
    EXPECT_NE(cam->Parent(), nullptr);
    RunTicks(0.2);
    EXPECT_EQ(cam->Parent(), nullptr) << "2.0 s of game time at scale 3 is about 0.67 s";
    ASSERT_TRUE(RunUntil([&] { return Shown(gm->goPanBtn); }, 3));
    EXPECT_NEAR(Time::realtimeSinceStartup - out, 2.5, kSlack);
    EXPECT_FLOAT_EQ(Time::timeScale, 1.0f) << "the result puts the scale back";
}

TEST_F(CharCon2MgrTest, UnknownModelOrControllerOffersTheResultPanel) {
    for (const char* which : {"model", "controller"}) {
        SCOPED_TRACE(which);
        ResetLog();
        auto record = KidRecord();
        (std::string(which) == "model" ? record.charModel : record.charController) = "Nobody";
        ASSERT_NE(StartStage(record), nullptr);
        EXPECT_TRUE(Logged(" model or controller is null"));
        EXPECT_EQ(Patient(), nullptr);
        EXPECT_EQ(gm->charCon2Mgr.Get(), nullptr) << "no registration without a patient";
        EXPECT_FALSE(Shown(gm->goBtnSkip));
        EXPECT_TRUE(Shown(gm->goPanBtn)) << "a way on";
        EXPECT_TRUE(Shown(gm->goBtnRetry));
        RunTicks(2);
        EXPECT_FALSE(Logged("---FinCharEnter"));
        EndStage();
        gm->goPanBtn->SetActive(false);
    }
}

// The centre trigger ends the walk-in. When it never comes (here its collider is off, so the
// patient arrives and stands), the stage goes on after the bound, several times the walk's
// length in game time, with the patient at the centre and one log line; a walk that meets the
// trigger never sees the bound.
TEST_F(CharCon2MgrTest, AWalkInThatNeverMeetsTheCentreTriggerEndsAtItsBound) {
    struct Case {
        bool blocked;
        float scale;  // Skip pressed during the walk-in shortens the bound with the walk
    };
    for (const Case c : {Case{true, 1.0f}, Case{true, 3.0f}, Case{false, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << (c.blocked ? "no centre trigger" : "centre trigger") << ", scale " << c.scale);
        ResetLog();
        ASSERT_NE(StartStage(KidRecord()), nullptr);
        SceneObject* centre = SceneObject::Find("PosCenter");
        ASSERT_NE(centre, nullptr);
        if (c.blocked) centre->GetComponent<BoxCollider>()->SetEnabled(false);
        Time::timeScale = c.scale;
        const double start = Time::time;
        const float bound = director->WalkInBoundSeconds();
        EXPECT_GE(bound, 3.0f * glm::distance(director->posEnter, director->posCenter) / 1.23f)
            << "several times the walk of the fastest stride";
        std::ostringstream text;
        text << " CharCon2Mgr: the patient did not reach the centre in " << bound << " s; placed there";
        const std::string timeout = text.str();

        ASSERT_TRUE(RunUntilLogged("  now Character on Center", 60)) << "the walk-in hangs";
        EXPECT_EQ(Times(timeout), c.blocked ? 1u : 0u);
        if (c.blocked) {
            EXPECT_NEAR(At(timeout).game - start, CharCon2Mgr::kEnterWalkDelayReal * c.scale + bound, kSlack * c.scale);
            EXPECT_EQ(At("  now Character on Center").game, At(timeout).game);
            const Vec3 p = Patient()->transform().Position();
            EXPECT_NEAR(p.x, director->posCenter.x, 1e-3f);
            EXPECT_NEAR(p.z, director->posCenter.z, 1e-3f);
            EXPECT_TRUE(Nav()->isStopped);
            EXPECT_EQ(MainCam()->transform().Parent(), nullptr) << "the camera is let go";
            EXPECT_EQ(director->posCamStart, CharCamCon::kPosCenter);
        }
        EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);
        ASSERT_TRUE(RunToAim()) << "the stage goes on to the aim";
        RunTicks(bound + 1.0);
        EXPECT_EQ(Times(timeout), c.blocked ? 1u : 0u) << "one line, once";
        EXPECT_EQ(Times("  now Character on Center"), 1u);
        EndStage();
    }
}

// A walk-in started again is timed by its own bound only: the earlier walk's bound, which runs
// out while the new walk is on its way, must not put the patient at the centre. Here the
// patient already stands in the centre zone, so the new walk ends at its own bound.
TEST_F(CharCon2MgrTest, AWalkInStartedAgainIsTimedByItsOwnBoundOnly) {
    ResetLog();
    ASSERT_NE(StartStage(KidRecord()), nullptr);
    const double start = Time::time;
    const float bound = director->WalkInBoundSeconds();
    ASSERT_FLOAT_EQ(bound, 18.0f) << "the kid's walk from the door";
    std::ostringstream text;
    text << " CharCon2Mgr: the patient did not reach the centre in " << bound << " s; placed there";
    const std::string timeout = text.str();
    ASSERT_TRUE(RunUntilLogged("  now Character on Center", 60));

    // A fifth of a second before the first walk's bound runs out, the walk-in starts again.
    while (Time::time < start + 0.5 + 18.0 - 0.2) Tick();
    const double restart = Time::time;
    director->BeginCharAni();
    ASSERT_TRUE(RunUntilLogged(timeout, 60));
    RunTicks(1.0);
    EXPECT_EQ(Times(timeout), 1u);
    EXPECT_NEAR(At(timeout).game - restart, 0.5 + 18.0, kSlack) << "the new walk's own bound";
}

}  // namespace
}  // namespace ps::test
