/*
 * Drives the aim panel of AimWorld with simulated taps and frames, then checks the states, line
 * positions and log lines that result. On the tap path InitData resets, ReadyMoveLine opens the
 * input, and three taps start the vertical sweep, fix x, then fix y and judge the point.
 * AimOutcomeTest skips the taps: it writes myPos and calls FinAimMove, so target and body can be
 * combined freely. The last tests take scene objects or references away and expect a logged line
 * and a result all the same. Order is read from the captured log, so the exact log texts matter
 * here.
 */
#include <algorithm>
#include <cmath>

#include "aim/AimFixture.h"

namespace ps::test {
namespace {

using AimConMgrTest = AimWorld;

// Position of the first captured line equal to the whole text, or -1 when there is none. Comparing
// two results tells which line was logged first.
int CapturedIndex(const std::string& line) {
    const auto& lines = Log::Captured();
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

// Counts lines, not occurrences: a line holding the part twice still adds one. Used where the rest
// of the line varies.
int CapturedContaining(const std::string& part) {
    int n = 0;
    for (const auto& l : Log::Captured())
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

// The expected times fit max(1.5, 3 - 0.05 * stage) to the right and max(2, 4 - 0.05 * stage)
// down. Stage 29 gives 3 - 1.45 = 1.55. The floors are reached at stages 30 and 40, so the cases
// sit on both sides of each.
TEST_F(AimConMgrTest, SweepTimesFollowTheStageWithFloors) {
    struct Case {
        int stage;
        float right, down;
    } cases[] = {
        {0, 3.0f, 4.0f}, {1, 2.95f, 3.95f}, {29, 1.55f, 2.55f}, {30, 1.5f, 2.5f},
        {39, 1.5f, 2.05f}, {40, 1.5f, 2.0f}, {41, 1.5f, 2.0f}, {200, 1.5f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage));
        gm->nowStage = c.stage;
        // The same panel is set up again for each case, so the times must come from the stage
        // number alone and not from the values of the round before.
        aim->InitData();
        EXPECT_FLOAT_EQ(aim->fMoveTimeR, c.right);
        EXPECT_FLOAT_EQ(aim->fMoveTimeD, c.down);
    }
}

// The panel shows when the stage is 1 and the stored maximum is missing or 0. A missing key and a
// stored 0 are separate cases because they reach the code by different reads.
TEST_F(AimConMgrTest, HintPanelOnlyForAFirstTimePlayerOnStageOne) {
    struct Case {
        int stage;
        int storedMax;  // -1: nothing stored
        bool shown;
    } cases[] = {{1, -1, true}, {1, 0, true}, {1, 1, false}, {1, 7, false}, {2, -1, false}, {0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage) + " max " + std::to_string(c.storedMax));
        if (c.storedMax < 0)
            Prefs::DeleteKey("maxstage");
        else
            Prefs::SetInt("maxstage", c.storedMax);
        // The field is put back to 0 in each round, so a stored 7 can hide the panel only by way
        // of the key.
        playData->iMaxStage = 0;
        gm->nowStage = c.stage;
        ReadyAim();
        SceneObject* msg = aim->goTouchMsg.Get();
        EXPECT_EQ(msg->ActiveSelf(), c.shown);
        // The texts change whether or not the panel shows.
        EXPECT_EQ(aim->txtTouch->text, aim->strTab1);
        Tap();
        EXPECT_EQ(aim->txtTouch->text, aim->strTab2);
        Tap();
        EXPECT_EQ(aim->txtTouch->text, aim->strTab3);
        EXPECT_EQ(msg->ActiveSelf(), c.shown);
        // The third tap closes the hint and also ends the aim, which sends the needle off.
        Tap();
        EXPECT_FALSE(msg->ActiveSelf());
        // The impact comes 1.2 s after the shot and the hand-back 2 s after that, 3.2 s in all, so
        // 3.5 s covers both.
        RunFor(3.5);  // let the needle finish before the next round
    }
}

// Follows one whole aim. Before the first tap both lines wait at their start positions; each sweep
// then begins from its limit instead.
TEST_F(AimConMgrTest, ThreeTapsRunTheAimInOrder) {
    ShowTarget({0.0f, 0.0f});
    ReadyAim();
    EXPECT_TRUE(aim->goPanLineCon->ActiveSelf());
    EXPECT_FALSE(aim->goPanLineMax->ActiveSelf());
    EXPECT_FALSE(aim->trCross->gameObject()->ActiveSelf());
    EXPECT_EQ(aim->trVLine->Position(), aim->posLeftStart);
    EXPECT_EQ(aim->trHLine->Position(), aim->posTopStart);

    Tap();
    EXPECT_EQ(aim->nowLState, LineState::ToRight);
    EXPECT_TRUE(Logged(" -- SetState:ToRight"));
    EXPECT_NEAR(aim->trVLine->Position().x, aim->posLeft.x, 0.01f);  // jumped to the left limit
    RunFor(1.0);

    Tap();
    EXPECT_EQ(aim->nowLState, LineState::ToDown);
    EXPECT_EQ(aim->lastLState, LineState::ToRight);
    EXPECT_TRUE(aim->trCross->gameObject()->ActiveSelf());
    // The cross takes the x that the second tap fixed, so it marks the chosen column while the
    // horizontal line sweeps.
    EXPECT_FLOAT_EQ(aim->trCross->Position().x, aim->myPos.x);
    EXPECT_FLOAT_EQ(aim->trCross->Position().z, 0.0f);
    EXPECT_NEAR(aim->trHLine->Position().y, aim->posTop.y, 0.01f);
    RunFor(1.0);

    Tap();
    EXPECT_EQ(aim->nowLState, LineState::FinAim);
    EXPECT_FALSE(aim->bMoveLine);
    const int fin = CapturedIndex(" ---FinAimMove");
    const int mesh = CapturedIndex("  --- HitOnMesh()");
    const int show = CapturedIndex(" -- Show Acupunture");
    // A missing line has index -1, which would pass the less-than check below, so its presence is
    // asserted first.
    ASSERT_GE(fin, 0);
    EXPECT_LT(CapturedIndex(" -- SetState:ToDown"), CapturedIndex(" -- SetState:FinAim"));
    EXPECT_LT(fin, mesh);
    // The body test must come before the shot, because the shot is told whether the point lies
    // beside the body.
    EXPECT_LT(mesh, show);
    EXPECT_EQ(CapturedContaining("distance :"), 1);
    EXPECT_EQ(OneShots("tap"), 3);

    // The aim is done with the pointer: no sound, no state change.
    Tap();
    RunFor(0.5);
    EXPECT_EQ(OneShots("tap"), 3);
    EXPECT_EQ(aim->nowLState, LineState::FinAim);
    EXPECT_EQ(LoggedCount(" ---FinAimMove"), 1);
}

// The position is read before the tap and must equal the fixed value after it: the frame of the
// release may not move the line any further.
TEST_F(AimConMgrTest, ALineStopsWhereItStandsInTheFrameOfTheRelease) {
    ShowTarget({0.0f, 0.0f});
    ReadyAim();
    Tap();
    RunFor(0.8);
    const float x = aim->trVLine->Position().x;
    ASSERT_GT(x, aim->posLeft.x + 0.05f);  // mid-sweep
    Tap();
    EXPECT_FLOAT_EQ(aim->myPos.x, x);
    EXPECT_FLOAT_EQ(aim->trVLine->Position().x, x);
    RunFor(0.5);
    EXPECT_FLOAT_EQ(aim->trVLine->Position().x, x);
    // The tween must be gone, not just without visible effect; one left behind could move the line
    // later.
    EXPECT_EQ(Tween::Count(aim->trVLine->gameObject()), 0);

    // The horizontal line was already sweeping during the 0.5 s above, so it is now 1.2 s into its
    // 3.95 s leg of stage 1.
    RunFor(0.7);
    const float y = aim->trHLine->Position().y;
    ASSERT_LT(y, aim->posTop.y - 0.05f);
    Tap();
    EXPECT_FLOAT_EQ(aim->myPos.y, y);
    RunFor(0.5);
    EXPECT_FLOAT_EQ(aim->trHLine->Position().y, y);
    EXPECT_EQ(Tween::Count(aim->trHLine->gameObject()), 0);
}

// After a tap, one tween carries the line back and forth, and the state stays ToRight on the way
// back too.
TEST_F(AimConMgrTest, TheSweepRunsLimitToLimitAndNeverStopsByItself) {
    gm->nowStage = 30;  // 1.5 s a leg
    ReadyAim();
    Tap();
    RunFor(1.5);
    EXPECT_NEAR(aim->trVLine->Position().x, aim->posRight.x, 0.02f);
    RunFor(1.5);
    EXPECT_NEAR(aim->trVLine->Position().x, aim->posLeft.x, 0.02f);
    // Sixty seconds are 20 round trips of 3 s. A count of one tween afterwards shows that the
    // turns do not pile up new ones.
    RunFor(60.0);
    EXPECT_EQ(aim->nowLState, LineState::ToRight);
    EXPECT_EQ(Tween::Count(aim->trVLine->gameObject()), 1);
    // Both bounds start far outside the range, so the first sample replaces them. The spread
    // checked at the end proves that the line is still moving.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 100; ++i) {
        Step();
        lo = std::min(lo, aim->trVLine->Position().x);
        hi = std::max(hi, aim->trVLine->Position().x);
    }
    EXPECT_GE(lo, aim->posLeft.x - 1e-4f);
    EXPECT_LE(hi, aim->posRight.x + 1e-4f);
    EXPECT_GT(hi - lo, 1.0f);
}

// A tap made while bOpened is set is dropped, not queued: closing the panel does not bring it
// back, and the next tap counts as the first.
TEST_F(AimConMgrTest, AReleaseWhileTheSettingsPanelIsOpenIsLost) {
    ReadyAim();
    settingsMgr->bOpened = true;
    Tap();
    RunFor(0.2);
    EXPECT_EQ(aim->nowLState, LineState::None);
    EXPECT_EQ(OneShots("tap"), 0);
    settingsMgr->bOpened = false;
    RunFor(0.2);
    EXPECT_EQ(aim->nowLState, LineState::None);  // not seen later either
    Tap();
    EXPECT_EQ(aim->nowLState, LineState::ToRight);
    EXPECT_EQ(OneShots("tap"), 1);
}

TEST_F(AimConMgrTest, ASecondInitDataPutsEverythingBack) {
    ShowTarget({0.0f, 0.0f});
    ReadyAim();
    Tap();
    RunFor(0.5);
    Tap();
    RunFor(0.5);
    // Called in the middle of the downward sweep, with x fixed and the cross shown, so there is a
    // state, a point, a cross and two moved lines to undo.
    aim->InitData();
    EXPECT_EQ(aim->nowLState, LineState::None);
    EXPECT_FALSE(aim->bMoveLine);
    EXPECT_FALSE(aim->trCross->gameObject()->ActiveSelf());
    EXPECT_EQ(aim->myPos, Vec2(0.0f));
    EXPECT_EQ(aim->trVLine->Position(), aim->posLeftStart);
    EXPECT_EQ(aim->trHLine->Position(), aim->posTopStart);
    // Not ready again until the stage flow says so.
    Tap();
    EXPECT_EQ(aim->nowLState, LineState::None);
}

// SetState called directly runs single legs: the end of each one logs " --- FinMove" and enters
// the opposite state. The first leg leaves from the start position, not from the left limit as
// after a tap.
TEST_F(AimConMgrTest, TheChainedMoverLinksLegsAndSwallowsTheStopOfALine) {
    gm->nowStage = 30;  // 1.5 s a leg
    aim->InitData();
    // ReadyMoveLine is not called on this path, so the panel is switched on by hand.
    aim->goPanLineCon->SetActive(true);
    aim->SetState(LineState::ToRight);
    RunFor(0.75);
    // Linear: half way at half time.
    EXPECT_NEAR(aim->trVLine->Position().x, (aim->posLeftStart.x + aim->posRight.x) / 2, 0.05f);
    // 0.75 + 0.8 = 1.55 s is just past the 1.5 s leg, so exactly one leg has ended and the way
    // back has begun.
    RunFor(0.8);
    EXPECT_EQ(LoggedCount(" --- FinMove"), 1);
    EXPECT_EQ(aim->nowLState, LineState::ToLeft);
    EXPECT_TRUE(Logged(" -- SetState:ToLeft"));
    RunFor(0.5);

    aim->SetState(LineState::ToDown);
    // Stopping the vertical line released the pending action; it only cleared the flag.
    EXPECT_EQ(LoggedCount(" --- FinMove"), 2);
    EXPECT_FALSE(aim->bGetPos);
    // Had the released action taken the stop for an arrival, it would have started another
    // vertical leg and replaced this state.
    EXPECT_EQ(aim->nowLState, LineState::ToDown);
    const float x = aim->myPos.x;
    EXPECT_FLOAT_EQ(aim->trVLine->Position().x, x);
    EXPECT_FLOAT_EQ(aim->trCross->Position().x, x);
    // The downward leg takes 4 - 0.05 * 30 = 2.5 s at this stage, which fits in the 3 s limit.
    ASSERT_TRUE(RunUntil([&] { return aim->nowLState == LineState::ToUp; }, 3.0));
    EXPECT_NEAR(aim->trHLine->Position().y, aim->posBottom.y, 1e-4f);
    EXPECT_FLOAT_EQ(aim->trVLine->Position().x, x);
}

// --- Outcome of the two tests ---------------------------------------------------------------

// The zoom camera stands at z = -8 and the ray runs along (x, y, 7.9): a body whose front face
// lies at z = -2.25 is met at 0.728 (x, y). The stage 1 circle has radius 0.4875.
struct OutcomeCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    Vec2 target;
    Vec2 point;
    // When false no body is made, and the centre, tag and layer of the case are not used.
    bool body;
    Vec3 bodyCenter;
    const char* tag;
    int layer;
    // rayHit means that the ray met a body on the searched layer; onMesh also needs the tag. sky
    // is expected when neither win nor onMesh holds.
    bool win, sky, onMesh, rayHit;
};

class AimOutcomeTest : public AimWorld, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(AimOutcomeTest, TargetAndBodyDecideWinAndSky) {
    const OutcomeCase& c = GetParam();
    if (c.body) MakeBody("Body", c.bodyCenter, {2.0f, 2.0f, 0.5f}, c.tag, c.layer);
    ShowTarget(c.target);
    SceneObject* hitMark = SceneObject::Find("TargetArea_Test");
    ASSERT_NE(hitMark, nullptr);
    const Vec3 markBefore = hitMark->transform().Position();

    // Stands in for the two taps that would fix x and y.
    aim->myPos = c.point;
    aim->FinAimMove();

    EXPECT_TRUE(Logged(" -- Show Acupunture"));
    EXPECT_EQ(gm->bNowWin, c.win);
    EXPECT_EQ(needle->bSky, c.sky);
    // The needle goes to the chosen point at the target's depth, not to the place where the ray
    // met the body.
    EXPECT_EQ(needle->targetPos, Vec3(c.point.x, c.point.y, gm->targetZ));
    EXPECT_EQ(Logged("   Hit char_mesh"), c.onMesh);
    EXPECT_EQ(Logged(" --- hit :Body"), c.rayHit);
    EXPECT_EQ(Logged(" overap point"), c.win);
    if (c.rayHit) {
        // The hit marker goes to the point on the body's front face.
        const float front = c.bodyCenter.z - 0.25f;
        const Vec3 dir = glm::normalize(Vec3(c.point.x, c.point.y, 7.9f));
        // Dividing the depth to cover by dir.z gives the distance along the unit ray. For the
        // point (0.5, 0.5) and a front at -2.25, x is 0.5 * 5.75 / 7.9 = 0.364.
        const Vec3 expected = Vec3(0, 0, -8) + dir * ((front + 8.0f) / dir.z);
        const Vec3 at = hitMark->transform().Position();
        EXPECT_NEAR(at.x, expected.x, 1e-3f);
        EXPECT_NEAR(at.y, expected.y, 1e-3f);
        EXPECT_NEAR(at.z, expected.z, 1e-3f);
    } else {
        EXPECT_EQ(hitMark->transform().Position(), markBefore);
    }
}

const Vec3 kNear{0, 0, -2};
constexpr int kChar = kCharMeshLayer;

// In the first case (2.1, 2) is 0.1 from the target, inside the circle, but the ray passes the
// front face at x = 1.53, beyond its half width of 1. The layer and tag cases split the body test:
// a wrong tag still moves the marker, a wrong layer means no hit at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, AimOutcomeTest,
    ::testing::Values(
        OutcomeCase{"InTargetRayMisses", {2, 2}, {2.1f, 2}, true, kNear, "char_mesh", kChar, true, false, false, false},
        OutcomeCase{"InTargetOnBody", {0.5f, 0.5f}, {0.5f, 0.5f}, true, kNear, "char_mesh", kChar, true, false, true, true},
        OutcomeCase{"OffTargetOnBody", {2, 2}, {0.5f, 0}, true, kNear, "char_mesh", kChar, false, false, true, true},
        OutcomeCase{"OffBoth", {2, 2}, {-2, -2}, true, kNear, "char_mesh", kChar, false, true, false, false},
        OutcomeCase{"NoBodyAtAll", {2, 2}, {0.5f, 0}, false, kNear, "char_mesh", kChar, false, true, false, false},
        OutcomeCase{"LayerWithoutTag", {2, 2}, {0.5f, 0}, true, kNear, "Untagged", kChar, false, true, false, true},
        OutcomeCase{"TagOnAnotherLayer", {2, 2}, {0.5f, 0}, true, kNear, "char_mesh", Layers::kDefault, false, true,
                    false, false},
        // Front face 9.27 units along the ray: found; 10.77 units: too far.
        OutcomeCase{"BodyWithinTenUnits", {2, 2}, {0.5f, 0}, true, {0, 0, 1.5f}, "char_mesh", kChar, false, false, true,
                    true},
        OutcomeCase{"BodyBeyondTenUnits", {2, 2}, {0.5f, 0}, true, {0, 0, 3.0f}, "char_mesh", kChar, false, true, false,
                    false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& i) { return std::string(i.param.name); });

// --- A broken scene contract ------------------------------------------------------------------

TEST_F(AimConMgrTest, MissingZoomCameraCountsAsOffTheBodyWithOneLine) {
    MakeBody("Body", kNear, {2, 2, 0.5f});
    ShowTarget({2, 2});
    // With the camera present this point would land on the body, as in OffTargetOnBody, so bSky
    // can come only from the failed lookup.
    zoomCam->SetActive(false);
    aim->myPos = {0.5f, 0.0f};
    aim->FinAimMove();
    EXPECT_EQ(CapturedContaining("\"CharZoomCam\""), 1);
    EXPECT_FALSE(gm->bNowWin);
    EXPECT_TRUE(needle->bSky);
}

// The marker only shows where the ray landed, so the verdict must not depend on it.
TEST_F(AimConMgrTest, MissingHitMarkerStillJudgesTheBody) {
    MakeBody("Body", kNear, {2, 2, 0.5f});
    ShowTarget({2, 2});
    SceneObject::Find("TargetArea_Test")->SetActive(false);
    aim->myPos = {0.5f, 0.0f};
    EXPECT_TRUE(aim->HitOnMesh());
    EXPECT_EQ(CapturedContaining("\"TargetArea_Test\""), 1);
}

TEST_F(AimConMgrTest, MissingReferencesLogAndCarryOn) {
    // Dropped before ReadyAim, so the set-up and all three taps run without them.
    aim->colTargetArea.Reset();
    aim->targetArea.Reset();
    aim->settingsMgr.Reset();
    ReadyAim();
    Tap();
    RunFor(0.3);
    Tap();
    RunFor(0.3);
    Tap();
    EXPECT_EQ(aim->nowLState, LineState::FinAim);
    EXPECT_FALSE(gm->bNowWin);  // no target area: off the target
    EXPECT_EQ(CapturedContaining("colTargetArea is not set"), 1);
    EXPECT_EQ(CapturedContaining("targetArea is not set"), 1);
    EXPECT_EQ(CapturedContaining("settingsMgr is not set"), 1);  // once, not every frame
}

}  // namespace
}  // namespace ps::test
