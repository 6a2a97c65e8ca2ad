/*
 * Tests the aim marker: a circle that shrinks to a size chosen by the stage number, and a ring
 * that starts turning a second after activation. A test sets up stage, time scale or manager
 * first, then switches the marker's object off and on, lets time run and reads back scales,
 * angles, tween counts and log lines. The world and its marker come from the AimWorld fixture, so
 * the tests differ only in what they change before activating and how long they run.
 */
#include <cmath>

#include "aim/AimFixture.h"

namespace ps::test {
namespace {

class TargetPosImageTest : public AimWorld {
protected:
    SceneObject* MarkerObject() const { return parts.trTargetPos->gameObject(); }
    Transform* Circle() const { return &marker->imgMy->transform(); }
    SceneObject* Ring() const { return marker->trLineOut->gameObject(); }
    // Turn about z in degrees, read from the rotation itself.
    float RingAngle() const {
        // atan2 gives -180 to 180 degrees, so the difference of two readings can jump by 360.
        const Vec3 r = marker->trLineOut->LocalRotation() * Vec3(1, 0, 0);
        return glm::degrees(std::atan2(r.y, r.x));
    }
    // Going off first makes switching on a real change, even when the marker is already active.
    void Activate() {
        MarkerObject()->SetActive(false);
        MarkerObject()->SetActive(true);
    }
};

TEST_F(TargetPosImageTest, CircleSizeByStageWithTruncatedWholeNumbers) {
    // Stage 13 gives 2 - 13 * 0.05 = 1.35, but the circle must end at 134 / 100 = 1.34. From stage
    // 20 the step is 0.01, down to 0.7 at stage 50.
    struct Case {
        int stage;
        float scale;
        int whole;  // the circle ends at whole / 100
    } cases[] = {
        {0, 2.0f, 200}, {1, 1.95f, 195}, {13, 1.35f, 134}, {18, 1.1f, 109}, {19, 1.05f, 104}, {20, 1.0f, 100},
        {21, 0.99f, 99}, {49, 0.71f, 71}, {50, 0.7f, 70},  {51, 0.7f, 70},  {300, 0.7f, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage));
        gm->nowStage = c.stage;
        EXPECT_FLOAT_EQ(marker->GetToScale(), c.scale);
        Activate();
        RunFor(TargetPosImage::kShrinkSeconds + 0.1);
        const float expected = static_cast<float>(c.whole) / 100.0f;
        EXPECT_EQ(Circle()->LocalScale(), Vec3(expected, expected, 1.0f));
    }
    EXPECT_TRUE(Logged("--- ToScale:1.95"));
    EXPECT_TRUE(Logged("--- ToScale:0.7"));
}

TEST_F(TargetPosImageTest, EveryActivationShrinksFromScaleTen) {
    // Stage 20 ends at scale 1, so half way from 10 is (10 + 1) / 2 = 5.5.
    gm->nowStage = 20;
    Activate();
    Step();
    EXPECT_GT(Circle()->LocalScale().x, 9.5f);
    RunFor(0.25);
    EXPECT_NEAR(Circle()->LocalScale().x, 5.5f, 0.4f);  // linear: half way at half time
    RunFor(0.5);
    EXPECT_FLOAT_EQ(Circle()->LocalScale().x, 1.0f);

    Activate();
    Step();
    EXPECT_GT(Circle()->LocalScale().x, 9.5f);
    EXPECT_TRUE(marker->imgMy->IsEnabled());
    EXPECT_TRUE(Ring()->GetComponent<MeshRenderer>()->IsEnabled());
}

TEST_F(TargetPosImageTest, TheRingStartsOneRealSecondAfterActivationAtAnyTimeScale) {
    for (float scale : {0.0f, 1.0f, 3.0f}) {
        SCOPED_TRACE("time scale " + std::to_string(scale));
        // Removes the turn left by the previous pass, or the count of 0 below would fail.
        marker->HideTargetCircle();
        Time::timeScale = scale;
        Activate();
        const float start = RingAngle();
        RunFor(0.95);
        EXPECT_EQ(Tween::Count(Ring(), Tween::Kind::RotateBy), 0);
        EXPECT_EQ(RingAngle(), start);
        RunFor(0.1);
        EXPECT_EQ(Tween::Count(Ring(), Tween::Kind::RotateBy), 1);
        const float a0 = RingAngle();
        RunFor(0.5);
        // 72 degrees per second of game time.
        const float turned = std::fmod(RingAngle() - a0 + 360.0f, 360.0f);
        // Half a second is 36 degrees at scale 1 and 108 at scale 3. A reading going from 150 to
        // -174 gives -324 + 360 = 36.
        EXPECT_NEAR(turned, 36.0f * scale, 2.0f * scale + 0.01f);
    }
}

TEST_F(TargetPosImageTest, AThirdTapInsideTheFirstSecondStopsNothing) {
    Activate();
    RunFor(0.5);
    marker->StopRotate();  // what the aim does at its last tap
    RunFor(0.6);
    EXPECT_EQ(Tween::Count(Ring(), Tween::Kind::RotateBy), 1);
    const float a0 = RingAngle();
    RunFor(1.0);
    EXPECT_NE(RingAngle(), a0);

    marker->HideTargetCircle();
    EXPECT_EQ(Tween::Count(Ring()), 0);
    EXPECT_FALSE(marker->imgMy->IsEnabled());
    EXPECT_FALSE(Ring()->GetComponent<MeshRenderer>()->IsEnabled());
    EXPECT_TRUE(MarkerObject()->ActiveSelf());  // hidden, not deactivated
    // Another second passes to show that no late start follows the hiding.
    const float a1 = RingAngle();
    RunFor(1.0);
    EXPECT_EQ(RingAngle(), a1);
}

TEST_F(TargetPosImageTest, StopRotateKeepsTheRingsAngle) {
    Activate();
    RunFor(1.6);
    marker->StopRotate();
    const float a = RingAngle();
    // About 0.6 s of turning, some 43 degrees, proves the ring had moved before it was stopped.
    EXPECT_GT(std::fabs(a), 10.0f);
    RunFor(1.0);
    EXPECT_EQ(RingAngle(), a);
    EXPECT_TRUE(Ring()->GetComponent<MeshRenderer>()->IsEnabled());
}

TEST_F(TargetPosImageTest, FindsGameMgrByNameWhenUnset) {
    marker->gameMgr.Reset();
    // Stage 50 ends at 0.7 and stage 0 at 2, so the size shows that the found manager was used.
    gm->nowStage = 50;
    Activate();
    EXPECT_EQ(marker->gameMgr.Get(), gm);
    RunFor(0.6);
    EXPECT_FLOAT_EQ(Circle()->LocalScale().x, 0.7f);
}

TEST_F(TargetPosImageTest, WithoutGameMgrItSizesAsStageZero) {
    marker->gameMgr.Reset();
    gm->gameObject()->name = "NotGameMgr";
    Activate();
    RunFor(0.6);
    EXPECT_FLOAT_EQ(Circle()->LocalScale().x, 2.0f);
    EXPECT_TRUE(Logged(" TargetPosImage: no \"GameMgr\" found, sizing as stage 0"));
}

}  // namespace
}  // namespace ps::test
