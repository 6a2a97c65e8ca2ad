// Tweens driven by the engine's frame step with simulated time: timing, end values, loops,
// the replacement rule and the shared completion action.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/SceneTest.h"
#include "tween/Tween.h"

namespace ps {
namespace {

// Seconds that one Step() adds at time scale 1. Sixty steps make a second, so a 0.5 s tween takes
// 30 frames; the frame counts in these tests are worked out from that.
constexpr float kStep = Engine::kFixedStep;

// Stands in for the game's behaviours: per-step methods and completion actions.
class Receiver : public Behaviour {
public:
    // A tween given a text "onUpdate" finds its method through the names registered here. A name
    // that is not registered is only logged, and no value arrives.
    Receiver() {
        Expose("FadeValue", &Receiver::FadeValue);
        Expose("ChangeOrthoSize", &Receiver::ChangeOrthoSize);
        Expose("Fin", &Receiver::Fin);
    }
    // The int parameter is what makes the tween's float arrive truncated. Counting the held tweens
    // during the call, not after the frame, shows whether a tween is removed before or after its
    // last value is delivered.
    void FadeValue(int num) {
        ints.push_back(num);
        heldAtDelivery.push_back(Tween::Count(gameObject()));
    }
    void ChangeOrthoSize(float v) { floats.push_back(v); }
    // Takes down the time and the angle at the very moment the action runs, so a test can tell
    // which tween's end released it and whether the end value had already been written. Entry i of
    // finTimes and of finAngles belongs to the same run.
    void Fin() {
        ++fins;
        finTimes.push_back(Time::time);
        finAngles.push_back(gameObject()->transform().EulerAngles().y);
    }

    std::vector<int> ints;
    std::vector<int> heldAtDelivery;  // tweens held on the object when a value arrived
    std::vector<float> floats;
    int fins = 0;
    std::vector<double> finTimes;
    std::vector<float> finAngles;
};

class TweenTest : public test::SceneTest {
protected:
    // Two targets are needed because stopping, deactivating and replacing work per object: a tween
    // on one can then release an action that was handed over with a tween on the other.
    void SetUp() override {
        SceneTest::SetUp();
        SceneManager::CreateScene("T");
        go = SceneObject::Create("target");
        rx = go->AddComponent<Receiver>();
        other = SceneObject::Create("other");
        otherRx = other->AddComponent<Receiver>();
    }
    // A pending action on another object, so the target's own tweens can release it.
    void PendOnOther(float seconds = 100.0f) {
        // At 100 s this rotation needs 6000 frames, far more than the tests using the default run,
        // so its own end never explains a run of the action. When otherRx->fins becomes 1, some
        // other tween's end or removal did it.
        ASSERT_TRUE(Tween::RotateTo(other, {{"rotation", Vec3(0, 90, 0)}, {"time", seconds}}, TweenAction(otherRx, &Receiver::Fin)));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Step();
    }

    SceneObject* go = nullptr;
    Receiver* rx = nullptr;
    SceneObject* other = nullptr;
    Receiver* otherRx = nullptr;
};

// There is one slot for the pending action, shared by all tweens, and the first tween to end
// empties it whether or not the action came with that tween. The move ends in frame 30 and the
// rotation in frame 60, by which time the slot is empty.
TEST_F(TweenTest, ActionOfALongRotationRunsWhenTheShortMoveBesideItEnds) {
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(1, 0, 2)}, {"time", 0.5f}, {"easeType", "linear"}}));
    ASSERT_TRUE(Tween::RotateTo(go, {{"rotation", Vec3(0, 180, 0)}, {"time", 1.0f}, {"easeType", "linear"}},
                                TweenAction(rx, &Receiver::Fin)));
    // 29 frames are 0.483 s, one short of the move's end, so the single Step() after them pins the
    // run to the exact frame.
    Frames(29);
    EXPECT_EQ(rx->fins, 0);
    Step();
    ASSERT_EQ(rx->fins, 1) << "the move-to ended at 0.5 s and took the rotation's action";
    EXPECT_NEAR(rx->finTimes[0], 0.5, 1e-6);
    EXPECT_NEAR(rx->finAngles[0], 90.0f, 0.01f) << "the rotation is only half way";
    EXPECT_EQ(go->transform().Position(), Vec3(1, 0, 2));
    EXPECT_FALSE(Tween::HasPendingAction());

    Frames(30);
    EXPECT_EQ(rx->fins, 1) << "the action runs once";
    EXPECT_EQ(go->transform().EulerAngles(), Vec3(0, 180, 0));
    EXPECT_EQ(Tween::Count(go), 0);
}

TEST_F(TweenTest, ActionRunsAtTheEndOfItsOwnTweenWhenNothingElseEnds) {
    ASSERT_TRUE(Tween::RotateTo(go, {{"rotation", Vec3(0, 270, 0)}, {"time", 0.5f}, {"easeType", "linear"}},
                                TweenAction(rx, &Receiver::Fin)));
    Frames(29);
    EXPECT_EQ(rx->fins, 0);
    Step();
    ASSERT_EQ(rx->fins, 1);
    // The angle was read inside Fin, so 270 here means the final rotation was written first. With
    // the order reversed, Fin would have seen the angle of frame 29.
    EXPECT_FLOAT_EQ(rx->finAngles[0], 270.0f) << "the end value is in place before the action runs";
}

TEST_F(TweenTest, StoppingATargetRunsThePendingActionAtOnceAndLeavesItWhereItStands) {
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(10, 0, 0)}, {"time", 1.0f}, {"easeType", "linear"}},
                              TweenAction(rx, &Receiver::Fin)));
    // Half of the 60 frames, on a linear curve: x = 10 * 0.5 = 5.
    Frames(30);
    const Vec3 at = go->transform().Position();
    EXPECT_NEAR(at.x, 5.0f, 1e-4f);

    // Removing the tween is what releases the slot, and it happens within this call. The target is
    // not moved on to its end value.
    Tween::Stop(go);
    EXPECT_EQ(rx->fins, 1) << "inside Stop, before any further frame";
    EXPECT_EQ(Tween::Count(go), 0);
    // Longer than the 30 frames the tween had left, so a tween that had survived Stop would have
    // brought x to 10 by now.
    Frames(40);
    EXPECT_EQ(go->transform().Position(), at);
    EXPECT_EQ(rx->fins, 1);
}

TEST_F(TweenTest, StoppingATargetWithoutTweensLeavesTheActionPending) {
    PendOnOther();
    // The slot is released by a tween being removed, not by the call itself: go holds none, so
    // nothing happens. A null target is accepted too and does not mean "every target", or the
    // rotation on the other object would have gone and released its action.
    Tween::Stop(go);
    Tween::Stop(nullptr);
    EXPECT_EQ(otherRx->fins, 0);
    EXPECT_TRUE(Tween::HasPendingAction());
}

TEST_F(TweenTest, StoppingReachesOnlyTheTargetNotItsChildren) {
    SceneObject* child = SceneObject::Create("child", &go->transform());
    ASSERT_TRUE(Tween::ScaleTo(child, {{"scale", Vec3(2)}, {"time", 1.0f}}));
    ASSERT_TRUE(Tween::ScaleTo(go, {{"scale", Vec3(3)}, {"time", 1.0f}}));
    Frames(2);
    // Stop does not descend the hierarchy, unlike deactivating a parent, which does affect the
    // tweens on its children.
    Tween::Stop(go);
    EXPECT_EQ(Tween::Count(go), 0);
    EXPECT_EQ(Tween::Count(child), 1);
}

TEST_F(TweenTest, DefaultCurvesAreLinearForValuesAndEaseOutExpoForTheRest) {
    ASSERT_TRUE(Tween::ValueTo(go, {{"from", 0}, {"to", 100}, {"time", 0.5f}, {"onUpdate", "ChangeOrthoSize"}}));
    ASSERT_TRUE(Tween::MoveTo(other, {{"position", Vec3(8, 0, 0)}, {"time", 0.5f}}));
    // Checks each frame against the curves' formulas. At k = 15, f is 0.5: the linear value is 50,
    // and the move stands at 8 * (1 - 2^-5) = 7.75.
    for (int k = 1; k <= 30; ++k) {
        Step();
        const double f = k / 30.0;
        ASSERT_EQ(rx->floats.size(), static_cast<size_t>(k));
        EXPECT_NEAR(rx->floats.back(), 100.0 * f, 1e-3) << "value at frame " << k;
        // At f = 1 the formula yields only 1 - 2^-10, about 0.999, which would leave the move at
        // 7.992. The last frame therefore has to be the end value itself rather than the curve's
        // result.
        const double expo = k == 30 ? 1.0 : 1.0 - std::pow(2.0, -10.0 * f);
        EXPECT_NEAR(other->transform().Position().x, 8.0 * expo, 1e-4) << "move at frame " << k;
    }
    EXPECT_EQ(rx->floats.back(), 100.0f);
}

TEST_F(TweenTest, EndValueLandsExactlyInTheLastFrameAndTheTweenGoesAtTheEndOfIt) {
    ASSERT_TRUE(Tween::ValueTo(go, {{"from", 1000}, {"to", 134}, {"time", 0.5f}, {"onUpdate", "FadeValue"}}));
    Frames(30);
    ASSERT_EQ(rx->ints.size(), 30u) << "one value per frame, the last one in the frame the fraction reaches 1";
    EXPECT_EQ(rx->ints.back(), 134);
    // The count was taken inside the last FadeValue call, so the tween is removed only after it
    // has delivered. Code called from "onUpdate" must expect its own tween to be still counted.
    EXPECT_EQ(rx->heldAtDelivery.back(), 1) << "still held while its last value is delivered";
    EXPECT_EQ(Tween::Count(go), 0) << "gone by the end of that frame";
    Frames(5);
    EXPECT_EQ(rx->ints.size(), 30u);
}

// Whole numbers: the float goes to an int method truncated toward zero; the end is exact.
TEST_F(TweenTest, IntMethodsGetTruncatedValuesAndTheExactEnd) {
    // firstThree holds the values of frames 1 to 3 and beforeLast that of frame 29. For 1000 to 70
    // each frame takes off 930 / 30 = 31, giving 969, 938 and 907, and 1000 - 29 * 31 = 101 just
    // before the end. Whole values such as the 10 in frame 3 are the delicate ones: a fraction a
    // hair too small would give 9.9999 and truncate to 9.
    struct Case {
        float from, to;
        std::vector<int> firstThree;
        int beforeLast;
    };
    const Case cases[] = {
        {0, 100, {3, 6, 10}, 96},        // 3.33, 6.67, 10.0, ... 96.67, then 100
        {100, 0, {96, 93, 90}, 3},       // the fade out of the skins
        {0, -100, {-3, -6, -10}, -96},   // toward zero, not down
        {1000, 70, {969, 938, 907}, 101}, // the marker's shrink to the last tier
    };
    for (const Case& c : cases) {
        // All cases share one receiver. Each tween has ended after its 30 frames, so clearing the
        // list is enough to keep the cases apart.
        rx->ints.clear();
        ASSERT_TRUE(Tween::ValueTo(go, {{"from", c.from}, {"to", c.to}, {"time", 0.5f}, {"onUpdate", "FadeValue"}}));
        Frames(30);
        ASSERT_EQ(rx->ints.size(), 30u);
        EXPECT_EQ(std::vector<int>(rx->ints.begin(), rx->ints.begin() + 3), c.firstThree) << c.from << " to " << c.to;
        EXPECT_EQ(rx->ints[28], c.beforeLast) << c.from << " to " << c.to;
        EXPECT_EQ(rx->ints[29], static_cast<int>(c.to)) << c.from << " to " << c.to;
    }
}

TEST_F(TweenTest, SkinFadesStartedBesideGameTimeWaitsEndTransparent) {
    // The hide-skins sequence: cover in, then backdrop and cover out in one frame.
    class Flow : public Behaviour {
    public:
        Co Run() {
            Tween::ValueTo(gameObject(), {{"from", 0}, {"to", 100}, {"time", 0.5f}, {"onUpdate", "FadeValue"}});
            // The wait is exactly as long as the fade started beside it, so both end at about the
            // same frame. Value tweens do not replace one another; if the first fade were still
            // running after the second one began, both would feed FadeValue and a late 100 could
            // undo the fade out.
            co_await WaitForSeconds(0.5f);
            Tween::ValueTo(gameObject(), {{"from", 100}, {"to", 0}, {"time", 0.5f}, {"onUpdate", "ChangeOrthoSize"}});
            Tween::ValueTo(gameObject(), {{"from", 100}, {"to", 0}, {"time", 0.5f}, {"onUpdate", "FadeValue"}});
            co_await WaitForSeconds(0.5f);
            done = true;
        }
        bool done = false;
    };
    auto* flow = go->AddComponent<Flow>();
    flow->StartSequence(flow->Run());
    ASSERT_TRUE(RunUntil([&] { return flow->done; }, 2.0));
    // Spare frames for a fade whose last value falls just after the sequence's own end.
    Frames(3);
    ASSERT_FALSE(rx->ints.empty());
    ASSERT_FALSE(rx->floats.empty());
    EXPECT_EQ(rx->ints.back(), 0) << "the cover's first fade must not land after its fade out";
    EXPECT_EQ(rx->floats.back(), 0.0f);
    // The only 100 is the end of the first fade. The fade out starts from 100 but delivers its
    // first value after one step, which is already below it.
    EXPECT_EQ(std::count(rx->ints.begin(), rx->ints.end(), 100), 1);
    EXPECT_EQ(Tween::Count(go), 0);
}

TEST_F(TweenTest, LoopAndPingPongNeverReleaseTheActionByThemselves) {
    PendOnOther();
    // A leg of 0.25 s is 15 frames, so the eight legs below take 120 frames, in which the ring
    // completes four passes. None of these twelve ends may release the action; only the removal of
    // a looping tween does.
    ASSERT_TRUE(Tween::MoveBy(go, {{"x", 2}, {"time", 0.25f}, {"easeType", EaseType::EaseInOutQuad}, {"loopType", "pingPong"}}));
    SceneObject* ring = SceneObject::Create("ring");
    ASSERT_TRUE(Tween::RotateBy(ring, {{"z", 1}, {"time", 0.5f}, {"easeType", "linear"}, {"loopType", LoopType::Loop}}));
    for (int leg = 1; leg <= 8; ++leg) {
        // Odd legs run out to x = 2 and even legs back to 0. The comparison is exact, so each
        // turning point must be hit without curve or rounding error.
        Frames(15);
        // Each leg lasts one pass and ends exactly on its end.
        EXPECT_EQ(go->transform().Position().x, leg % 2 ? 2.0f : 0.0f) << "leg " << leg;
    }
    EXPECT_EQ(otherRx->fins, 0);
    EXPECT_EQ(Tween::Count(go), 1);
    EXPECT_EQ(Tween::Count(ring), 1);

    Tween::Stop(ring);
    EXPECT_EQ(otherRx->fins, 1) << "stopping a looping tween does release it";
}

TEST_F(TweenTest, LoopRestartsFromTheStartAndKeepsItsRate) {
    // The target marker's ring: one turn about its own z every 5 s.
    go->transform().SetLocalEulerAngles(Vec3(0, 0, 10));
    // For RotateBy, 1 is a full turn: 360 degrees in 5 s is 72 a second. From a start of 10, one
    // second gives 82, and a further 5 s is one whole pass that ends on 82 again.
    ASSERT_TRUE(Tween::RotateBy(go, {{"z", 1}, {"time", 5.0f}, {"easeType", "linear"}, {"loopType", "loop"}}));
    Frames(60);
    EXPECT_NEAR(go->transform().LocalEulerAngles().z, 82.0f, 1e-2f);
    Frames(60 * 5);
    EXPECT_NEAR(go->transform().LocalEulerAngles().z, 82.0f, 1e-2f) << "a whole pass later";

    Time::timeScale = 3.0f;
    Frames(20);  // 1 s of game time
    // At time scale 3, 20 frames add another 72 degrees: 82 + 72 = 154.
    EXPECT_NEAR(go->transform().LocalEulerAngles().z, 154.0f, 1e-2f);
}

TEST_F(TweenTest, PassesThatEndBetweenFramesCarryTheRestIntoTheNextPass) {
    // 0.14 s is 8.4 frames: without the carry every pass would last 9 frames.
    ASSERT_TRUE(Tween::ValueTo(go, {{"from", 0}, {"to", 1}, {"time", 0.14f}, {"loopType", "loop"}, {"onUpdate", "ChangeOrthoSize"}}));
    Frames(60);
    // Seven passes use 0.98 s, and the remaining 0.02 s is 0.02 / 0.14, about 0.143 of the eighth.
    // With passes rounded up to 9 frames only six would fit into the 60 frames.
    EXPECT_NEAR(rx->floats.back(), (1.0 - 7 * 0.14) / 0.14, 1e-3) << "seven passes and a bit in one second";
    // A frame in which a pass ends delivers the end value, not the value the carried time would
    // give; that time shows from the next frame on.
    EXPECT_EQ(std::count(rx->floats.begin(), rx->floats.end(), 1.0f), 7) << "each pass ends exactly on its end";
}

TEST_F(TweenTest, TimeScaleFreezesOrSpeedsTweensAndTheirActions) {
    struct Case {
        float scale;
        int framesToEnd;  // -1: never within two seconds
    };
    // The frame count is 30 divided by the scale: 10 at scale 3 and 60 at 0.5. At scale 0 the
    // tween never gets there.
    const Case cases[] = {{0.0f, -1}, {1.0f, 30}, {3.0f, 10}, {0.5f, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // Each case begins from a reset engine and builds its own scene, so it works with o and r
        // and not with the fixture's go and rx, which belong to the scene before the reset.
        Engine::Reset();
        SceneManager::CreateScene("T");
        SceneObject* o = SceneObject::Create("o");
        auto* r = o->AddComponent<Receiver>();
        Time::timeScale = c.scale;
        ASSERT_TRUE(Tween::MoveTo(o, {{"position", Vec3(4, 0, 0)}, {"time", 0.5f}, {"easeType", "linear"}}, TweenAction(r, &Receiver::Fin)));
        int frames = 0;
        // The cap of 120 frames ends the loop for scale 0, where the action never runs; that
        // outcome is turned into -1 below.
        while (r->fins == 0 && frames < 120) {
            Step();
            ++frames;
            if (c.scale == 0.0f) {
                EXPECT_EQ(o->transform().Position(), Vec3(0)) << "nothing advances at time scale 0";
            }
        }
        EXPECT_EQ(r->fins == 0 ? -1 : frames, c.framesToEnd);
        if (c.framesToEnd > 0) {
            EXPECT_EQ(o->transform().Position(), Vec3(4, 0, 0));
        }
    }
}

TEST_F(TweenTest, TimeScaleChangesMidwayTakeEffectTheNextFrame) {
    ASSERT_TRUE(Tween::ValueTo(go, {{"from", 0}, {"to", 60}, {"time", 1.0f}, {"onUpdate", "ChangeOrthoSize"}}));
    Frames(30);
    EXPECT_NEAR(rx->floats.back(), 30.0f, 1e-3f);
    Time::timeScale = 0.0f;  // the settings panel opens
    Frames(100);
    EXPECT_NEAR(rx->floats.back(), 30.0f, 1e-3f);
    Time::timeScale = 3.0f;  // skip
    // Ten frames at scale 3 are 0.5 s of game time, just the half that was missing. The 100 frames
    // at scale 0 added nothing, so the tween ends here exactly.
    Frames(10);
    EXPECT_EQ(rx->floats.back(), 60.0f);
    EXPECT_EQ(Tween::Count(go), 0);
}

TEST_F(TweenTest, SecondTweenOfTheSameKindReplacesTheFirstAndReleasesTheAction) {
    PendOnOther();
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(10, 0, 0)}, {"time", 1.0f}, {"easeType", "linear"}}));
    Frames(30);
    // The target and kind match a running tween but the arguments differ, so the old one is
    // removed and the slot released before this call returns. Had the old move stayed, it would
    // reach x = 10 in the same frame as the new one ends.
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(0, 6, 0)}, {"time", 0.5f}, {"easeType", "linear"}}));
    EXPECT_EQ(otherRx->fins, 1) << "replacing counts as removing";
    EXPECT_EQ(Tween::Count(go, Tween::Kind::MoveTo), 1);
    Frames(30);
    EXPECT_EQ(go->transform().Position(), Vec3(0, 6, 0));
    EXPECT_EQ(Tween::Count(go), 0);
}

TEST_F(TweenTest, SecondTweenWithTheSameArgumentsIsDiscarded) {
    const TweenArgs args{{"position", Vec3(10, 0, 0)}, {"time", 1.0f}, {"easeType", "linear"}};
    ASSERT_TRUE(Tween::MoveTo(go, args));
    Frames(30);
    // The action is put in the slot only now, after the first move has begun, so the check on fins
    // below shows that discarding the duplicate removes nothing.
    PendOnOther();
    // The arguments differ in order, in letter case and in 1 against 1.0f, yet count as the same.
    // False here means that no new tween was made, not that something failed.
    EXPECT_FALSE(Tween::MoveTo(go, TweenArgs{{"TIME", 1}, {"EaseType", "linear"}, {"Position", Vec3(10, 0, 0)}}));
    EXPECT_EQ(Tween::Count(go), 1);
    EXPECT_EQ(otherRx->fins, 0) << "nothing that ran was removed";
    // 30 + 29 frames are one short of the original second. A restarted tween would be only about
    // half way at the end of the next frame.
    Frames(29);
    EXPECT_LT(go->transform().Position().x, 10.0f);
    Step();
    EXPECT_EQ(go->transform().Position().x, 10.0f) << "the first one ran on undisturbed, not restarted";
    EXPECT_EQ(otherRx->fins, 1) << "and its end released the action";
}

TEST_F(TweenTest, ADiscardedDuplicateStillHandsOverItsAction) {
    class Late : public Receiver {};  // an action declared on a base class
    auto* late = other->AddComponent<Late>();
    const TweenArgs args{{"rotation", Vec3(0, 90, 0)}, {"time", 0.5f}};
    ASSERT_TRUE(Tween::RotateTo(go, args));
    Frames(10);
    // A false result does not mean that the action was dropped: it goes into the slot all the
    // same. The tween already has 10 frames behind it, so its end, and the action, come after 20
    // more.
    EXPECT_FALSE(Tween::RotateTo(go, args, TweenAction(late, &Receiver::Fin)));
    EXPECT_TRUE(Tween::HasPendingAction());
    Frames(20);
    EXPECT_EQ(late->fins, 1) << "it runs when the identical running tween ends";
}

TEST_F(TweenTest, ValueTweensAndTheirTargetsSkipTheReplacementCheck) {
    const TweenArgs value{{"from", 0}, {"to", 1}, {"time", 1.0f}, {"onUpdate", "ChangeOrthoSize"}};
    // Identical arguments would discard the second call for other kinds; value tweens are exempt,
    // so both run.
    ASSERT_TRUE(Tween::ValueTo(go, value));
    ASSERT_TRUE(Tween::ValueTo(go, value));
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(1, 0, 0)}}));
    // A move with a different position would normally replace the first. Since go holds value
    // tweens the check is skipped for it altogether, and two moves coexist.
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(2, 0, 0)}}));
    EXPECT_EQ(Tween::Count(go, Tween::Kind::Value), 2);
    EXPECT_EQ(Tween::Count(go, Tween::Kind::MoveTo), 2);
    // Different kinds never replace each other either.
    ASSERT_TRUE(Tween::MoveTo(other, {{"position", Vec3(1, 0, 0)}}));
    // The other object has no value tween, so the check does apply to it. Both tweens stay because
    // a MoveTo and a MoveBy are different kinds.
    ASSERT_TRUE(Tween::MoveBy(other, {{"y", 1}}));
    EXPECT_EQ(Tween::Count(other), 2);
}

TEST_F(TweenTest, DeactivatingATargetReleasesTheActionAndPausesItsTweens) {
    PendOnOther();
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(6, 0, 0)}, {"time", 1.0f}, {"easeType", "linear"}}));
    Frames(30);
    // Releases the action although no tween is removed: the count stays at 1 and the tween keeps
    // its progress. The 60 inactive frames do not count, so 30 active ones are still needed after
    // reactivation.
    go->SetActive(false);
    EXPECT_EQ(otherRx->fins, 1);
    const Vec3 held = go->transform().Position();
    Frames(60);
    EXPECT_EQ(go->transform().Position(), held);
    EXPECT_EQ(Tween::Count(go), 1);
    go->SetActive(true);
    Frames(29);
    EXPECT_LT(go->transform().Position().x, 6.0f);
    Step();
    EXPECT_EQ(go->transform().Position(), Vec3(6, 0, 0)) << "the rest of the pass after reactivation";
}

TEST_F(TweenTest, DeactivatingAParentReachesTheTweensBelowIt) {
    SceneObject* child = SceneObject::Create("child", &go->transform());
    ASSERT_TRUE(Tween::ScaleTo(child, {{"scale", Vec3(2)}}));
    PendOnOther();
    // No frame has passed since the child's tween was started, so a tween that has not begun yet
    // is enough to release the action.
    go->SetActive(false);
    EXPECT_EQ(otherRx->fins, 1);
}

TEST_F(TweenTest, DestroyingATargetDropsItsTweensAndReleasesTheAction) {
    // The action's receiver sits on the other object and so outlives the target; an action whose
    // own object is gone fails instead.
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(6, 0, 0)}, {"time", 1.0f}}, TweenAction(otherRx, &Receiver::Fin)));
    Frames(5);
    SceneObject::Destroy(go);
    EXPECT_EQ(otherRx->fins, 0) << "destruction happens at the end of the frame";
    // The pending destruction is carried out in this frame. It removes the tween, and the removal
    // releases the slot as Stop would.
    Step();
    EXPECT_EQ(otherRx->fins, 1);
    EXPECT_EQ(Tween::Count(), 0);
}

TEST_F(TweenTest, FailingActionLogsAndStaysInTheSlot) {
    // make is a function because each case creates its receiver only after the reset. before runs
    // once the tweens have started, and is null where nothing has to happen.
    struct Case {
        const char* what;
        std::function<TweenAction(Receiver*)> make;
        std::function<void(Receiver*)> before;
        std::string line;
    };
    const Case cases[] = {
        {"throws", [](Receiver*) { return TweenAction([] { throw std::runtime_error("boom"); }); }, nullptr, "Exception e:boom"},
        {"not exposed", [](Receiver* r) { return TweenAction(r, "NoSuchMethod"); }, nullptr,
         "Exception e:'NoSuchMethod' is not a method of the action's object"},
        {"owner destroyed", [](Receiver* r) { return TweenAction(r, &Receiver::Fin); },
         [](Receiver* r) { SceneObject::Destroy(r->gameObject()); }, "Exception e:the action's object has been destroyed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Log::StartCapture();
        SceneManager::CreateScene("T");
        SceneObject* a = SceneObject::Create("a");
        SceneObject* b = SceneObject::Create("b");
        SceneObject* owner = SceneObject::Create("owner");
        auto* r = owner->AddComponent<Receiver>();
        // The two tweens give the action two chances: this one ends in frame 6 and the scaling of
        // b in frame 30. A failed action is kept, so it is tried and logged again at the second
        // end.
        ASSERT_TRUE(Tween::MoveTo(a, {{"position", Vec3(1, 0, 0)}, {"time", 0.1f}}, c.make(r)));
        ASSERT_TRUE(Tween::ScaleTo(b, {{"scale", Vec3(2)}, {"time", 0.5f}}));
        if (c.before) c.before(r);
        Frames(6);
        EXPECT_EQ(Log::Count(c.line), 1);
        EXPECT_TRUE(Tween::HasPendingAction());
        Frames(30);
        EXPECT_EQ(Log::Count(c.line), 2) << "tried again at the next tween's end";
        EXPECT_TRUE(Tween::HasPendingAction());
    }
}

TEST_F(TweenTest, AnActionMayHandOverTheNextOne) {
    // The alternative line mover chains move-tos through their actions.
    int legs = 0;
    // A std::function, so that the body can hand itself on by name. legs and leg are captured by
    // reference and must outlive every tween that carries them. Counting before testing gives the
    // targets 0, 5, 0 for legs 1 to 3, and the fourth call starts nothing.
    std::function<void()> leg = [&] {
        ++legs;
        if (legs < 4)
            Tween::MoveTo(go, {{"position", Vec3(legs % 2 ? 0.0f : 5.0f, 0, 0)}, {"time", 0.25f}, {"easeType", "linear"}}, TweenAction(leg));
    };
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(5, 0, 0)}, {"time", 0.25f}, {"easeType", "linear"}}, TweenAction(leg)));
    Frames(15);
    EXPECT_EQ(legs, 1);
    // The new move put its action into the slot while the old one was still running. Emptying the
    // slot after the action returns would lose it and break the chain after one leg.
    EXPECT_TRUE(Tween::HasPendingAction()) << "the action's own hand-over survives it";
    Frames(15 * 3 + 1);
    EXPECT_EQ(legs, 4);
    EXPECT_FALSE(Tween::HasPendingAction());
    EXPECT_EQ(go->transform().Position(), Vec3(0, 0, 0));
}

TEST_F(TweenTest, ANewActionReplacesAPendingOneThatThenNeverRuns) {
    PendOnOther();
    ASSERT_TRUE(Tween::RotateTo(go, {{"rotation", Vec3(0, 10, 0)}, {"time", 0.2f}}, TweenAction(rx, &Receiver::Fin)));
    // 0.2 s is 12 frames. The slot holds a single action, so handing over Fin for rx pushed out
    // the earlier one, and this end runs rx's action alone.
    Frames(12);
    EXPECT_EQ(rx->fins, 1);
    EXPECT_EQ(otherRx->fins, 0);
}

TEST_F(TweenTest, ATweenBeginsNextFrameAndReadsItsStartThen) {
    class Starter : public Behaviour {
    public:
        void OnFrame() override {
            if (Time::frameCount != 3) return;
            Tween::MoveTo(gameObject(), {{"position", Vec3(10, 0, 0)}, {"time", 1.0f}, {"easeType", "linear"}});
            // The position changes between the call and the tween's first step, which shows when
            // the start is read: from 2 the half-way point is 2 + 8 * 0.5 = 6, while a start of 0
            // read during the call would give 5.
            gameObject()->transform().SetPosition(Vec3(2, 0, 0));  // after the start, before the begin
        }
    };
    go->AddComponent<Starter>();
    Frames(3);
    EXPECT_EQ(go->transform().Position(), Vec3(2, 0, 0)) << "not stepped in the frame it was started";
    Frames(30);
    EXPECT_NEAR(go->transform().Position().x, 6.0f, 1e-4f) << "half way from where it stood at its first step";
}

TEST_F(TweenTest, MoveByFollowsTheTargetsOwnAxes) {
    go->transform().SetPosition(Vec3(1, 1, 0));
    go->transform().SetEulerAngles(Vec3(0, 0, 90));
    // Worked out before the move from the rotated object's own x axis. The test further down uses
    // the absolute value, so it does not depend on which way the quarter turn points.
    const Vec3 expected = Vec3(1, 1, 0) + go->transform().Right() * 3.0f;
    ASSERT_TRUE(Tween::MoveBy(go, {{"x", 3}, {"time", 0.5f}}));
    Frames(30);
    const Vec3 p = go->transform().Position();
    EXPECT_NEAR(p.x, expected.x, 1e-5f);
    EXPECT_NEAR(p.y, expected.y, 1e-5f);
    EXPECT_NEAR(std::fabs(expected.y - 1.0f), 3.0f, 1e-5f) << "a quarter turn about z sends own x along world y";
}

TEST_F(TweenTest, RotateToTakesTheShortWayRound) {
    go->transform().SetEulerAngles(Vec3(0, 350, 0));
    ASSERT_TRUE(Tween::RotateTo(go, {{"rotation", Vec3(0, 30, 0)}, {"time", 1.0f}, {"easeType", "linear"}}));
    Frames(30);
    float y = go->transform().EulerAngles().y;
    // Brings the angle into the range from -180 to 180, so a value just below 360 compares as a
    // small negative one. Half of the 40 degrees from 350 to 30 gives 370, which is 10; the long
    // way round would stand at 190.
    if (y > 180.0f) y -= 360.0f;
    EXPECT_NEAR(y, 10.0f, 1e-3f) << "through 0, not through 180";
    Frames(30);
    EXPECT_EQ(go->transform().EulerAngles(), Vec3(0, 30, 0));
}

TEST_F(TweenTest, EveryBehaviourExposingTheMethodGetsTheValue) {
    auto* second = go->AddComponent<Receiver>();
    ASSERT_TRUE(Tween::ValueTo(go, {{"from", 0}, {"to", 1}, {"time", 0.1f}, {"onUpdate", "ChangeOrthoSize"}}));
    // Added before the first step, yet it receives nothing: receivers are fixed in the ValueTo
    // call, while a start position is read only at the first step.
    auto* late = go->AddComponent<Receiver>();
    Frames(6);
    EXPECT_EQ(rx->floats.size(), 6u);
    EXPECT_EQ(second->floats, rx->floats);
    EXPECT_TRUE(late->floats.empty()) << "methods are looked up once, when the tween starts";
}

TEST_F(TweenTest, APerStepMethodMayExposeMoreMethodsWhileItRuns) {
    class Growing : public Behaviour {
    public:
        Growing() { Expose("Grow", &Growing::Grow); }
        void Grow(float v) {
            // Comes before the loop so that the size, 1 to 6, makes the new names differ from call
            // to call. Sixteen names in each of six calls end with "Extra6_15".
            values.push_back(v);
            // Enough new names to move the method table while this one runs.
            for (int k = 0; k < 16; ++k) Expose("Extra" + std::to_string(values.size()) + "_" + std::to_string(k), &Growing::Noop);
            // This overwrites the entry whose method is running at this moment, so the caller must
            // not rely on that entry staying where or what it was until the method returns.
            Expose("Grow", &Growing::Grow);  // and rebind itself
        }
        void Noop() {}
        std::vector<float> values;
    };
    auto* g = go->AddComponent<Growing>();
    ASSERT_TRUE(Tween::ValueTo(go, {{"from", 0}, {"to", 1}, {"time", 0.1f}, {"onUpdate", "Grow"}}));
    Frames(6);
    EXPECT_EQ(g->values.size(), 6u);
    EXPECT_EQ(g->values.back(), 1.0f);
    EXPECT_TRUE(g->Exposes("Extra6_15"));
}

TEST_F(TweenTest, ARebindOrAReceiverGoneTakesEffectAtTheNextStep) {
    class Switching : public Behaviour {
    public:
        Switching() { Expose("Set", &Switching::A); }
        void A(float v) { a.push_back(v); }
        void B(int v) { b.push_back(v); }
        void UseB() { Expose("Set", &Switching::B); }
        std::vector<float> a;
        std::vector<int> b;
    };
    auto* sw = go->AddComponent<Switching>();
    ASSERT_TRUE(Tween::ValueTo(go, {{"from", 0}, {"to", 10}, {"time", 1.0f}, {"onUpdate", "Set"}}));
    ASSERT_TRUE(Tween::ValueTo(other, {{"from", 0}, {"to", 1}, {"time", 1.0f}, {"onUpdate", "ChangeOrthoSize"}}));
    Frames(3);
    // The set of receivers was fixed when the tween started, but the method behind the name is
    // looked up again at each step. The first three values therefore go to A and the next three,
    // truncated, to B.
    sw->UseB();  // the same name now reaches an int method
    Frames(3);
    EXPECT_EQ(sw->a.size(), 3u);
    ASSERT_EQ(sw->b.size(), 3u);
    // 6 frames of a one-second run from 0 to 10 give about 1, right at the edge where truncation
    // switches between 0 and 1.
    EXPECT_EQ(sw->b.back(), int(std::trunc(10.0f * 6 * kStep)));

    // The other receiver goes while its tween runs on: nothing more reaches it, nothing breaks.
    EXPECT_EQ(otherRx->floats.size(), 6u);
    // Destroys the component, not its object, so the tween on other keeps running. otherRx must
    // not be read after this, which is why its values are checked first.
    SceneObject::Destroy(otherRx);
    Frames(3);
    auto* fresh = other->AddComponent<Receiver>();
    Frames(3);
    EXPECT_TRUE(fresh->floats.empty()) << "methods are looked up once, when the tween starts";
    EXPECT_EQ(Tween::Count(other), 1);
}

TEST_F(TweenTest, CallableOnUpdateGetsEachValue) {
    std::vector<float> seen;
    ASSERT_TRUE(Tween::ValueTo(go, {{"from", 2}, {"to", 4}, {"time", 0.05f}, {"onUpdate", [&](float v) { seen.push_back(v); }}}));
    // 0.05 s is 3 frames. The two extra ones show that the callable is not called again after the
    // end, and the tween is gone before seen leaves its scope.
    Frames(5);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), 4.0f);
}

TEST_F(TweenTest, ArgumentNamesIgnoreLetterCaseAndUnknownOnesAreIgnored) {
    ASSERT_TRUE(Tween::MoveTo(go, {{"POSITION", Vec3(3, 0, 0)}, {"TiMe", 1}, {"EASETYPE", "LINEAR"}, {"delay", 4}, {"speed", 9.0}}));
    Frames(30);
    // Half of 3 after half a second shows that the upper-case curve name was understood, since
    // ease-out expo would be at about 2.9, and that "delay" held nothing back.
    EXPECT_NEAR(go->transform().Position().x, 1.5f, 1e-4f);
    Frames(30);
    EXPECT_EQ(go->transform().Position().x, 3.0f);
    EXPECT_TRUE(Log::Captured().empty()) << "nothing to complain about";
}

TEST_F(TweenTest, BadArgumentsLogOneLineEach) {
    // The first four calls lack something they cannot do without: they return false, and the count
    // over all targets stays 0.
    EXPECT_FALSE(Tween::MoveTo(nullptr, {{"position", Vec3(1)}}));
    EXPECT_TRUE(Logged("Tween MoveTo: no target; not started"));
    EXPECT_FALSE(Tween::MoveTo(go, {{"time", 1}}));
    EXPECT_TRUE(Logged("Tween MoveTo: 'position' missing; not started"));
    EXPECT_FALSE(Tween::RotateTo(go, {{"rotation", Vec3(NAN, 0, 0)}}));
    EXPECT_TRUE(Logged("Tween RotateTo: 'rotation' is not a finite vector; ignored"));
    EXPECT_FALSE(Tween::ValueTo(go, {{"from", 0}}));
    EXPECT_TRUE(Logged("Tween ValueTo: 'from' and 'to' are both needed; not started"));
    EXPECT_EQ(Tween::Count(), 0);

    // A bad duration or curve falls back to the default: 1 s, ease-out expo.
    ASSERT_TRUE(Tween::ScaleTo(go, {{"scale", Vec3(2)}, {"time", INFINITY}, {"easeType", "wobbly"}}));
    EXPECT_TRUE(Logged("Tween ScaleTo: 'time' is not a finite number; ignored"));
    EXPECT_TRUE(Logged("Tween ScaleTo: unknown easeType; using easeOutExpo"));
    Frames(30);
    // Half a second is half of the default 1 s: 1 + (1 - 2^-5) = 1.96875.
    EXPECT_NEAR(go->transform().LocalScale().x, 1.0f + (1.0f - std::pow(2.0f, -5.0f)), 1e-4f);
    Frames(30);
    EXPECT_EQ(Tween::Count(), 0);

    // An unknown method name is logged, but the tween still starts and the call returns true.
    ASSERT_TRUE(Tween::ValueTo(go, {{"from", 0}, {"to", 1}, {"onUpdate", "Missing"}}));
    EXPECT_TRUE(Logged("Tween ValueTo: 'Missing' is not a method of 'target'"));
}

TEST_F(TweenTest, ZeroTimeEndsOnTheFirstStep) {
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(1, 2, 3)}, {"time", 0}}, TweenAction(rx, &Receiver::Fin)));
    // A negative time acts like no length at all. Such a pass uses up no time, so repeating passes
    // until the frame's time is spent would never finish; the loop has to stop somewhere within
    // the frame and go on in the next.
    ASSERT_TRUE(Tween::RotateBy(other, {{"y", 1}, {"time", -1}, {"loopType", "loop"}}));
    Step();
    EXPECT_EQ(go->transform().Position(), Vec3(1, 2, 3));
    EXPECT_EQ(rx->fins, 1);
    Frames(3);
    EXPECT_EQ(Tween::Count(other), 1) << "a looping tween of no length keeps going without hanging the frame";
}

TEST_F(TweenTest, ResetClearsTweensAndTheSlot) {
    PendOnOther();
    ASSERT_TRUE(Tween::MoveTo(go, {{"position", Vec3(1)}}));
    // Both tweens and the slot are state of the whole engine, not of a scene object, so they have
    // to be cleared here or they would leak into whatever runs after the reset.
    Engine::Reset();
    EXPECT_EQ(Tween::Count(), 0);
    EXPECT_FALSE(Tween::HasPendingAction());
}

}  // namespace
}  // namespace ps
