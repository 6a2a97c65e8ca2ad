// Game-time and real-time waits, the time scale and delayed calls by name.
#include <cmath>

#include "support/SceneTest.h"

namespace ps {
namespace {

// Runs game-time waits, real-time waits and calls delayed by name, frame by frame, under different
// time scales. Waiter notes when each wait ends, for both kinds on the real-time clock, so that
// they can be compared directly. A time still at -1 means the wait has not ended. Tests start a
// sequence or an Invoke, then move time on with Step or RunFor.
struct Waiter : Behaviour {
    double gameDoneAt = -1, realDoneAt = -1;
    int calls = 0;
    // Invoke finds methods by text, so Ping must be exposed under the name the tests use.
    Waiter() { Expose("Ping", &Waiter::Ping); }
    void Ping() { ++calls; }
    Co WaitGame(float s) {
        co_await WaitForSeconds(s);
        gameDoneAt = Time::realtimeSinceStartup;
    }
    Co WaitReal(float s) {
        co_await WaitForSecondsRealtime(s);
        realDoneAt = Time::realtimeSinceStartup;
    }
};

class TimingTest : public test::SceneTest {
protected:
    Waiter* MakeWaiter() {
        SceneManager::CreateScene("T");
        return SceneObject::Create("w")->AddComponent<Waiter>();
    }
};

struct ScaleCase {
    float scale;
    double gameWaitRealSeconds;  // when a 1.5 s game-time wait ends, in real seconds; <0: never
};

class TimeScaleTest : public TimingTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(TimeScaleTest, GameWaitsFollowTheScaleRealWaitsDoNot) {
    const ScaleCase c = GetParam();
    Waiter* w = MakeWaiter();
    Time::timeScale = c.scale;
    w->StartSequence(w->WaitGame(1.5f));
    w->StartSequence(w->WaitReal(1.5f));
    RunFor(4.0);
    // Waits end on a frame, so the result may be off by one frame of 1/60 s; 1e-9 absorbs
    // rounding.
    EXPECT_NEAR(w->realDoneAt, 1.5, 1.0 / 60 + 1e-9);
    // At scale 0 game time stands still and the wait never ends. At scale 3, 1.5 game seconds pass
    // in 0.5 real ones.
    if (c.gameWaitRealSeconds < 0) EXPECT_LT(w->gameDoneAt, 0);
    else EXPECT_NEAR(w->gameDoneAt, c.gameWaitRealSeconds, 1.0 / 60 + 1e-9);
}

// The scale's whole part names the test, as in 'scale3', so two scales sharing a whole part would
// clash.
INSTANTIATE_TEST_SUITE_P(Scales, TimeScaleTest,
                         ::testing::Values(ScaleCase{1.0f, 1.5}, ScaleCase{3.0f, 0.5}, ScaleCase{0.0f, -1}),
                         [](const auto& info) { return "scale" + std::to_string(static_cast<int>(info.param.scale)); });

TEST_F(TimingTest, ZeroWaitStillYieldsOneFrame) {
    Waiter* w = MakeWaiter();
    w->StartSequence(w->WaitGame(0.0f));
    EXPECT_LT(w->gameDoneAt, 0);
    Step();
    EXPECT_GT(w->gameDoneAt, 0);
}

TEST_F(TimingTest, DelayedCallsRunOnceOnGameTimeAndCanBeCancelled) {
    Waiter* w = MakeWaiter();
    w->Invoke("Ping", 1.0f);
    EXPECT_TRUE(w->IsInvoking("Ping"));
    RunFor(0.9);
    EXPECT_EQ(w->calls, 0);
    // 0.9 + 0.2 = 1.1 s, just past the delay of 1.0.
    RunFor(0.2);
    EXPECT_EQ(w->calls, 1);
    RunFor(2.0);
    EXPECT_EQ(w->calls, 1);

    w->Invoke("Ping", 0.5f);
    w->CancelInvoke("Ping");
    RunFor(1.0);
    EXPECT_EQ(w->calls, 1);

    Time::timeScale = 0;
    w->Invoke("Ping", 0.1f);
    // A full real second passes but no game time, so the 0.1 s delay is still outstanding when the
    // scale returns to 1.
    RunFor(1.0);
    EXPECT_EQ(w->calls, 1);
    Time::timeScale = 1;
    RunFor(0.2);
    EXPECT_EQ(w->calls, 2);
}

TEST_F(TimingTest, InvokeOfUnknownNameLogsAndCarriesOn) {
    Waiter* w = MakeWaiter();
    w->Invoke("Nope", 0.0f);
    RunFor(0.1);
    EXPECT_TRUE(Logged("Invoke: 'Nope' is not a method of 'w'"));
}

TEST_F(TimingTest, NestedSequenceResumesItsParent) {
    struct Nest : Behaviour {
        std::vector<std::string> steps;
        Co Inner() {
            steps.push_back("inner");
            co_await WaitForSeconds(0.5f);
            steps.push_back("inner-done");
        }
        Co Outer() {
            co_await Inner();
            // Game time as a frame number: 0.5 s * 60 = 30. Rounding keeps a sum such as 29.9999
            // from being cut to 29.
            steps.push_back("outer-done@" + std::to_string(static_cast<int>(std::round(Time::time * 60))));
        }
    };
    SceneManager::CreateScene("T");
    auto* n = SceneObject::Create("n")->AddComponent<Nest>();
    n->StartSequence(n->Outer());
    RunFor(1.0);
    EXPECT_EQ(n->steps, (std::vector<std::string>{"inner", "inner-done", "outer-done@30"}));
    // Both the parent and the nested sequence must be gone once they finish.
    EXPECT_EQ(Engine::SequenceCount(), 0);
}

}  // namespace
}  // namespace ps
