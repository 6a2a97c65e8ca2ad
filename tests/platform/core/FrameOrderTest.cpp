// The frame runs its phases in the declared order, each piece of engine work in its own phase;
// scene changes asked for mid-frame wait for a defined point; reset leaves nothing behind.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "support/SceneTest.h"
#include "tween/Tween.h"

namespace ps {
namespace {

std::vector<std::string> g_trace;

// The frame order the game is built on, written out: a reorder of the engine's list fails here.
const char* const kWrittenOrder[] = {
    "SceneOperations", "UiEvents",  "FirstFrame", "Frame",        "DelayedCalls",    "Sequences",
    "Tweens",          "Navigation", "Animation", "Particles",    "Physics",         "LateFrame",
    "Render",          "TweenCleanup", "EndOfFrameWaits", "Destruction", "Services",  "InputEnd",
};

// Records each of its hooks, and asks for a delayed call, a sequence and a destruction so
// that the engine's own work for those phases shows up in the trace too.
class PhaseProbe : public Behaviour {
public:
    PhaseProbe() { Expose("Later", &PhaseProbe::Later); }
    void OnFirstFrame() override {
        g_trace.push_back("hook:FirstFrame");
        Invoke("Later", 0.0f);
        StartSequence(Waits());
        SceneObject::Destroy(victim);
    }
    void OnFrame() override { g_trace.push_back("hook:Frame"); }
    void OnLateFrame() override { g_trace.push_back("hook:LateFrame"); }
    void Later() { g_trace.push_back("hook:DelayedCalls"); }
    Co Waits() {
        co_await NextFrame();
        g_trace.push_back("hook:Sequences");
        co_await WaitForEndOfFrame();
        g_trace.push_back("hook:EndOfFrameWaits");
    }
    SceneObject* victim = nullptr;
};

class Doomed : public Behaviour {
public:
    void OnDestroy() override { g_trace.push_back("hook:Destruction"); }
};

class FrameOrderTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_trace.clear();
    }
    // A probe system in every phase, recording the phase's name after the engine's own work.
    void ProbeEveryPhase() {
        for (Phase p : kFrameOrder)
            Engine::RegisterSystem(p, std::string("probe.") + PhaseName(p),
                                   [p] { g_trace.push_back(std::string("phase:") + PhaseName(p)); });
    }
};

// Whole frames, or the same frames in parts as the browser runs them: a part of no budget is
// one phase, the frame stays open between parts, and what runs is the same.
class FrameOrderInParts : public FrameOrderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FrameOrderInParts, PhasesRunInDeclaredOrderWithTheirOwnWork) {
    SceneManager::CreateScene("T");
    auto* probe = SceneObject::Create("probe")->AddComponent<PhaseProbe>();
    probe->victim = SceneObject::Create("victim");
    probe->victim->AddComponent<Doomed>();
    ProbeEveryPhase();

    auto frame = [&] {
        if (!GetParam()) return Step();
        Engine::BeginStep();
        size_t parts = 1;
        while (!Engine::StepPart(0)) {
            EXPECT_TRUE(Engine::InFrame());
            ++parts;
        }
        EXPECT_FALSE(Engine::InFrame());
        EXPECT_EQ(parts, std::size(kWrittenOrder));
    };
    frame();  // first frame: first-frame hooks ask for everything else
    frame();  // second frame: the sequence's next-frame wait is over

    std::vector<std::string> expected;
    auto phases = [&](std::initializer_list<std::pair<Phase, const char*>> work) {
        for (const char* name : kWrittenOrder) {
            for (auto& [wp, hook] : work)
                if (std::string(PhaseName(wp)) == name) expected.push_back(hook);
            expected.push_back(std::string("phase:") + name);
        }
    };
    phases({{Phase::FirstFrame, "hook:FirstFrame"},
            {Phase::Frame, "hook:Frame"},
            {Phase::DelayedCalls, "hook:DelayedCalls"},
            {Phase::LateFrame, "hook:LateFrame"},
            {Phase::Destruction, "hook:Destruction"}});
    phases({{Phase::Frame, "hook:Frame"},
            {Phase::Sequences, "hook:Sequences"},
            {Phase::LateFrame, "hook:LateFrame"},
            {Phase::EndOfFrameWaits, "hook:EndOfFrameWaits"}});
    EXPECT_EQ(g_trace, expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameOrderInParts, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InParts" : "Whole"; });

// Records its frame hooks, a tween's steps, delayed calls, sequences and trigger reports with
// the frame number, so one frame's order reads straight off the trace.
class OrderProbe : public Behaviour {
public:
    OrderProbe() {
        Expose("Later", &OrderProbe::Later);
        Expose("Stepped", &OrderProbe::Stepped);
    }
    void OnFrame() override {
        Note("Frame");
        if (moveTo) gameObject()->transform().SetPosition(*moveTo);
        if (destroyInFrame) SceneObject::Destroy(destroyInFrame);
    }
    void OnLateFrame() override { Note("LateFrame"); }
    void OnTriggerEnter(Collider&) override { Note("TriggerEnter"); }
    void OnDestroy() override { Note("Destroyed:" + gameObject()->name); }
    void Later() { Note("DelayedCall"); }
    void Stepped(float) { Note("Tween"); }
    Co WaitThenNote(float seconds) {
        co_await WaitForSeconds(seconds);
        Note("Sequence");
    }
    static void Note(const std::string& what) { g_trace.push_back(what + "@" + std::to_string(Time::frameCount)); }

    const Vec3* moveTo = nullptr;
    SceneObject* destroyInFrame = nullptr;
};

TEST_F(FrameOrderTest, PhasesRunInTheOrderWrittenOut) {
    ProbeEveryPhase();
    Step();
    std::vector<std::string> expected;
    for (const char* name : kWrittenOrder) expected.push_back(std::string("phase:") + name);
    EXPECT_EQ(g_trace, expected);
}

TEST_F(FrameOrderTest, AStepOfChosenPhasesRunsThemInFrameOrderAndMovesTheClocks) {
    ProbeEveryPhase();
    Engine::StepOnly(0.25f, {Phase::Tweens, Phase::Frame});
    EXPECT_EQ(g_trace, (std::vector<std::string>{"phase:Frame", "phase:Tweens"}));
    EXPECT_EQ(Time::frameCount, 1);
    EXPECT_FLOAT_EQ(Time::time, 0.25f);
    EXPECT_FLOAT_EQ(Time::deltaTime, 0.25f);
}

TEST_F(FrameOrderTest, ARedrawRunsTheRenderPhaseAloneAndMovesNoClock) {
    ProbeEveryPhase();
    Step();
    g_trace.clear();
    Engine::Redraw();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"phase:Render"}));
    EXPECT_EQ(Time::frameCount, 1);
    EXPECT_FLOAT_EQ(Time::time, 1.0f / 60.0f);
}

TEST_F(FrameOrderTest, ADelayedCallAndASequenceDueInTheSameFrameRunCallFirst) {
    SceneManager::CreateScene("T");
    auto* probe = SceneObject::Create("probe")->AddComponent<OrderProbe>();
    probe->StartSequence(probe->WaitThenNote(0.05f));
    probe->Invoke("Later", 0.05f);
    for (int i = 0; i < 4; ++i) Step();
    std::erase_if(g_trace, [](const std::string& s) { return s.starts_with("Frame") || s.starts_with("LateFrame"); });
    EXPECT_EQ(g_trace, (std::vector<std::string>{"DelayedCall@3", "Sequence@3"}));
}

TEST_F(FrameOrderTest, TweensStepAfterTheFrameHooks) {
    SceneManager::CreateScene("T");
    SceneObject* o = SceneObject::Create("probe");
    o->AddComponent<OrderProbe>();
    ASSERT_TRUE(Tween::ValueTo(o, {{"from", 0}, {"to", 1}, {"time", 1.0f}, {"onUpdate", "Stepped"}}));
    Step();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Frame@1", "Tween@1", "LateFrame@1"}));
}

TEST_F(FrameOrderTest, ATriggerEnteredInAFrameIsReportedBeforeItsLateFrame) {
    SceneManager::CreateScene("T");
    SceneObject* zone = SceneObject::Create("zone");
    auto* box = zone->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {2, 2, 2};
    SceneObject* walker = SceneObject::Create("walker");
    walker->transform().SetPosition({-5, 0, 0});
    walker->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    Step();
    const Vec3 inside(0, 0, 0);
    walker->AddComponent<OrderProbe>()->moveTo = &inside;
    g_trace.clear();
    Step();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Frame@2", "TriggerEnter@2", "LateFrame@2"}));
}

TEST_F(FrameOrderTest, AnObjectDestroyedInAFrameIsStillThereWhenThatFrameRenders) {
    SceneManager::CreateScene("T");
    SceneObject* doomed = SceneObject::Create("doomed");
    doomed->AddComponent<OrderProbe>();
    Step();
    Ref<SceneObject> handle(doomed);
    SceneObject::Create("killer")->AddComponent<OrderProbe>()->destroyInFrame = doomed;
    Engine::RegisterSystem(Phase::Render, "probe.render",
                           [&] { OrderProbe::Note(handle ? "Rendered:doomed" : "Rendered:nothing"); });
    g_trace.clear();
    Step();
    std::erase_if(g_trace, [](const std::string& s) { return s.starts_with("Frame") || s.starts_with("LateFrame"); });
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Rendered:doomed@2", "Destroyed:doomed@2"}));
}

TEST_F(FrameOrderTest, PhaseNamesAreDistinctAndNamed) {
    std::vector<std::string> seen;
    for (Phase p : kFrameOrder) {
        const std::string name = PhaseName(p);
        EXPECT_NE(name, "?");
        EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << name;
        seen.push_back(name);
    }
}

// Loads a scene from inside its own hook; the old scene must outlive the hook.
class SceneSwitcher : public Behaviour {
public:
    void OnFrame() override {
        if (asked) return;
        asked = true;
        returned = SceneManager::LoadScene("Next");
        name = gameObject()->name;  // still alive: ASan would see a freed behaviour here
        g_trace.push_back("after load: " + name);
    }
    bool asked = false;
    Scene* returned = reinterpret_cast<Scene*>(1);
    std::string name;
};

TEST_F(FrameOrderTest, SingleLoadFromAHookTakesEffectWhenTheNextFrameStarts) {
    SceneManager::Register("Next", [](Scene&) { SceneObject::Create("next-root"); });
    SceneManager::Register("First", [](Scene&) { SceneObject::Create("switcher")->AddComponent<SceneSwitcher>(); });
    ASSERT_NE(SceneManager::LoadScene("First"), nullptr);
    auto* sw = SceneObject::Find("switcher")->GetComponent<SceneSwitcher>();
    Ref<SceneSwitcher> handle(sw);

    Step();
    ASSERT_TRUE(handle);  // the frame that asked finished with the old scene in place
    EXPECT_EQ(handle->returned, nullptr);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"after load: switcher"}));
    EXPECT_NE(SceneObject::Find("switcher"), nullptr);
    EXPECT_TRUE(Logged("Scene 'Next' was asked for during a frame: it loads when the next frame starts"));

    Step();
    EXPECT_FALSE(handle);
    EXPECT_NE(SceneObject::Find("next-root"), nullptr);
    EXPECT_NE(SceneManager::GetSceneByName("Next"), nullptr);
    EXPECT_EQ(SceneManager::GetSceneByName("First"), nullptr);
}

TEST_F(FrameOrderTest, ResetForgetsRegisteredSystemsAndListeners) {
    int steps = 0, resets = 0;
    Engine::RegisterSystem(Phase::Frame, "count", [&] { ++steps; });
    Engine::AddResetListener("count", [&] { ++resets; });
    Step();
    EXPECT_EQ(steps, 1);

    const long long before = Engine::ResetCount();
    Engine::Reset();
    EXPECT_EQ(resets, 1);  // listeners hear the reset that forgets them
    EXPECT_EQ(Engine::ResetCount(), before + 1);
    Step();
    Engine::Reset();
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(resets, 1);

    // A subsystem that hooks in on first use hooks in again after a reset.
    long long hookedAt = -1;
    EXPECT_TRUE(Engine::NeedsHook(hookedAt));
    EXPECT_FALSE(Engine::NeedsHook(hookedAt));
    Engine::Reset();
    EXPECT_TRUE(Engine::NeedsHook(hookedAt));
}

}  // namespace
}  // namespace ps
