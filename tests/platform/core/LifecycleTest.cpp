// Lifecycle, activation, destruction, lookup and frame order of the engine core.
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

// Checks when the engine calls a behaviour's hooks, and how activation, destruction, lookup,
// cloning and scene loading affect them. Hooks append short strings to this shared list as they
// run, and a test compares the list, or its last entry, with the order it expects. The list
// outlives a single test, so the fixture's SetUp empties it. Stepping moves the engine on by a
// frame; many checks sit on both sides of a step to show what happens at once and what waits.
std::vector<std::string> g_events;

// Writes "<tag>:<hook>" for the hooks it overrides, so several recorders can share one list and
// still be told apart. The first-frame and frame entries also carry the frame number, which shows
// the step they ran in.
class Recorder : public Behaviour {
public:
    explicit Recorder(std::string tag = "r") : tag_(std::move(tag)) {}
    void OnCreate() override { g_events.push_back(tag_ + ":create"); }
    void OnEnable() override { g_events.push_back(tag_ + ":enable"); }
    void OnFirstFrame() override { g_events.push_back(tag_ + ":first@" + std::to_string(Time::frameCount)); }
    void OnFrame() override {
        // The count goes up on each call, but just the calls that find 0 or 1 write, so longer
        // runs don't flood the list.
        if (frames_++ < 2) g_events.push_back(tag_ + ":frame@" + std::to_string(Time::frameCount));
    }
    void OnDisable() override { g_events.push_back(tag_ + ":disable"); }
    void OnDestroy() override { g_events.push_back(tag_ + ":destroy"); }

private:
    std::string tag_;
    int frames_ = 0;
};

// Empties the shared list and registers "LifeA", a scene with one recorded object "a". Registering
// stores the builder without running it; "a" exists once a test has loaded the scene and it has
// activated.
class LifecycleTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        g_events.clear();
        SceneManager::Register("LifeA", [](Scene&) {
            auto* o = SceneObject::Create("a");
            o->AddComponent<Recorder>("a");
        });
    }
};

// Components added while a scene is being built get no hooks until the builder returns, so "built"
// comes before "x:create". In the first step the first-frame hook then runs ahead of the frame
// hook, and the second step brings a frame hook alone.
TEST_F(LifecycleTest, SceneHooksRunAfterBuildAndFirstFrameBeforeFirstStep) {
    SceneManager::Register("Life", [](Scene&) {
        auto* o = SceneObject::Create("obj");
        o->AddComponent<Recorder>("x");
        g_events.push_back("built");  // hooks must not have run yet
    });
    SceneManager::LoadScene("Life");
    Step();
    Step();
    EXPECT_EQ(g_events, (std::vector<std::string>{"built", "x:create", "x:enable", "x:first@1", "x:frame@1", "x:frame@2"}));
}

// Unlike in a scene builder, AddComponent on a live object runs create and enable before it
// returns, so both are listed before any step. The first-frame hook still waits for the step, and
// the frame hook follows it in that same step.
TEST_F(LifecycleTest, AddingToLiveObjectRunsCreateAndEnableAtOnce) {
    SceneManager::CreateScene("T");
    auto* o = SceneObject::Create("live");
    o->AddComponent<Recorder>("late");
    EXPECT_EQ(g_events, (std::vector<std::string>{"late:create", "late:enable"}));
    Step();
    EXPECT_EQ(g_events.back(), "late:frame@1");
}

// The child is never switched off itself; its parent's state holds it back. Even OnCreate waits
// until the whole chain is active, and switching the parent off again reaches the child as a
// disable.
TEST_F(LifecycleTest, InactiveObjectWaitsForActivationAndParentGatesChildren) {
    SceneManager::CreateScene("T");
    auto* parent = SceneObject::Create("p");
    parent->SetActive(false);
    auto* child = SceneObject::Create("c", &parent->transform());
    child->AddComponent<Recorder>("c");
    EXPECT_TRUE(g_events.empty());
    EXPECT_FALSE(child->ActiveInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(g_events, (std::vector<std::string>{"c:create", "c:enable"}));
    parent->SetActive(false);
    EXPECT_EQ(g_events.back(), "c:disable");
}

// Counts before it waits, so the count is one ahead of the frames waited. The sequence keeps the
// caller's pointer, so the int must live as long as the sequence can run.
Co Forever(int* ticks) {
    for (;;) {
        ++*ticks;
        co_await NextFrame();
    }
}

TEST_F(LifecycleTest, DeactivationStopsSequencesAndThrowsThemAway) {
    SceneManager::CreateScene("T");
    auto* o = SceneObject::Create("o");
    auto* r = o->AddComponent<Recorder>();
    int ticks = 0;
    r->StartSequence(Forever(&ticks));
    EXPECT_EQ(ticks, 1);  // runs at once up to its first wait
    // RunFor takes seconds, so this is three steps: the 1 from the start plus one resume per step
    // gives 4.
    RunFor(3 * Engine::kFixedStep);
    EXPECT_EQ(ticks, 4);
    o->SetActive(false);
    // Switching the object back on must not bring the old sequence back: three more steps leave
    // the count at 4, and the engine holds no sequences.
    o->SetActive(true);
    RunFor(3 * Engine::kFixedStep);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(Engine::SequenceCount(), 0);
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
    SceneManager::CreateScene("T");
    auto* o = SceneObject::Create("doomed");
    auto* kid = SceneObject::Create("kid", &o->transform());
    kid->AddComponent<Recorder>("k");
    // The Refs turn false once their objects are gone, which a raw pointer can't show. After the
    // step below, o and kid dangle and must not be used.
    Ref<SceneObject> ref(o), kidRef(kid);
    SceneObject::Destroy(o);
    EXPECT_TRUE(ref);
    // Until the frame ends, a doomed object is still found by name like any other. Its child goes
    // with it in the step, though Destroy was asked for the parent alone.
    EXPECT_EQ(SceneObject::Find("doomed"), o);
    Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(kidRef);
    EXPECT_EQ(SceneObject::Find("doomed"), nullptr);
    EXPECT_EQ(g_events.back(), "k:destroy");
}

TEST_F(LifecycleTest, FindSkipsInactiveAndSearchesInHierarchyOrder) {
    SceneManager::CreateScene("T");
    auto* a = SceneObject::Create("twin");
    a->SetActive(false);
    auto* root = SceneObject::Create("root");
    auto* b = SceneObject::Create("twin", &root->transform());
    // This third "twin" is a root placed after "root", so a search in hierarchy order meets b, the
    // child of "root", first. With b off, and then "root" off too, it is the one still left to
    // find.
    SceneObject::Create("twin");
    EXPECT_EQ(SceneObject::Find("twin"), b);
    b->SetActive(false);
    EXPECT_NE(SceneObject::Find("twin"), b);
    root->SetActive(false);
    EXPECT_NE(SceneObject::Find("twin"), nullptr);
}

TEST_F(LifecycleTest, ComponentsInChildrenAreDepthFirstAndSkipInactive) {
    SceneManager::CreateScene("T");
    auto* top = SceneObject::Create("top");
    auto* a = SceneObject::Create("a", &top->transform());
    auto* a1 = SceneObject::Create("a1", &a->transform());
    auto* b = SceneObject::Create("b", &top->transform());
    auto* off = SceneObject::Create("off", &top->transform());
    std::vector<Recorder*> want;
    // The index in want follows this list: 0 top, 1 a, 2 a1, 3 b, 4 off. The expected orders below
    // are written with these numbers.
    for (SceneObject* o : {top, a, a1, b, off}) want.push_back(o->AddComponent<Recorder>(o->name));
    off->SetActive(false);
    auto got = top->GetComponentsInChildren<Recorder>();
    EXPECT_EQ(got, (std::vector<Recorder*>{want[0], want[1], want[2], want[3]}));
    EXPECT_EQ(top->GetComponentsInChildren<Recorder>(true).size(), 5u);
    // Moves a behind b among top's children. a1 goes along with its parent, so the order becomes
    // top, b, a, a1, or 0, 3, 1, 2.
    a->transform().SetSiblingIndex(1);
    got = top->GetComponentsInChildren<Recorder>();
    EXPECT_EQ(got, (std::vector<Recorder*>{want[0], want[3], want[1], want[2]}));
}

// Both operations only make a request: the load isn't done and "a" can't be found until the next
// step, and after the unload is asked for, "a" lives on until the step after that. The Ref is
// taken while "a" exists, so it can later show that the object itself is gone.
TEST_F(LifecycleTest, AdditiveLoadActivatesInALaterFrameAndUnloadRemovesIt) {
    SceneManager::CreateScene("Main");
    auto op = SceneManager::LoadSceneAsync("LifeA", LoadMode::Additive);
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(SceneObject::Find("a"), nullptr);
    Step();
    EXPECT_TRUE(op->isDone);
    ASSERT_NE(SceneObject::Find("a"), nullptr);
    EXPECT_EQ(SceneManager::Loaded().size(), 2u);
    Ref<SceneObject> a(SceneObject::Find("a"));
    auto un = SceneManager::UnloadSceneAsync("LifeA");
    ASSERT_TRUE(un);
    EXPECT_TRUE(a);
    Step();
    EXPECT_TRUE(un->isDone);
    EXPECT_FALSE(a);
    EXPECT_EQ(SceneManager::GetSceneByName("LifeA"), nullptr);
    EXPECT_EQ(g_events.back(), "a:destroy");
}

TEST_F(LifecycleTest, HeldActivationStopsAtNinetyPercent) {
    SceneManager::CreateScene("Main");
    auto op = SceneManager::LoadSceneAsync("LifeA", LoadMode::Additive);
    // Has to be set before the first step, which would otherwise activate the scene. While held,
    // progress stays at 0.9 however long the run lasts; once released, a single step finishes the
    // load.
    op->allowSceneActivation = false;
    RunFor(0.5);
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->isDone);
    op->allowSceneActivation = true;
    Step();
    EXPECT_TRUE(op->isDone);
    EXPECT_NE(SceneObject::Find("a"), nullptr);
}

TEST_F(LifecycleTest, InstantiateCopiesTreeAndRemapsReferences) {
    struct Holder : Behaviour {
        Ref<SceneObject> inside, outside;
        // A component hands its references to the visitor so that cloning can redirect them. One
        // that points into the copied tree, like inside, comes to point at the copy's own part;
        // one that points elsewhere, like outside, keeps its target.
        void VisitRefs(const CloneMap& visit) override {
            visit(inside);
            visit(outside);
        }
    };
    SceneManager::CreateScene("T");
    auto* world = SceneObject::Create("world");
    auto* tmpl = SceneObject::Create("tmpl");
    tmpl->SetActive(false);
    auto* part = SceneObject::Create("part", &tmpl->transform());
    part->transform().SetLocalPosition({1, 2, 3});
    auto* h = tmpl->AddComponent<Holder>();
    h->inside = Ref<SceneObject>(part);
    h->outside = Ref<SceneObject>(world);
    SceneObject* copy = SceneObject::Instantiate(*tmpl, &world->transform());
    ASSERT_NE(copy, nullptr);
    // The template is inactive, yet the copy comes out active.
    EXPECT_TRUE(copy->ActiveInHierarchy());
    auto* hc = copy->GetComponent<Holder>();
    ASSERT_NE(hc, nullptr);
    EXPECT_NE(hc->inside.Get(), part);
    EXPECT_EQ(hc->inside.Get(), copy->transform().Find("part")->gameObject());
    EXPECT_EQ(hc->outside.Get(), world);
    EXPECT_EQ(copy->transform().Find("part")->LocalPosition(), Vec3(1, 2, 3));
}

// Where in a frame each hook runs: every hook writes "<tag>:<hook>@<frame>" and a marker system
// writes "|<phase>" after the engine's own work for SceneOperations, FirstFrame, Render and
// Destruction.
class Stamped : public Behaviour {
public:
    explicit Stamped(std::string tag) : tag_(std::move(tag)) {}
    void OnEnable() override { Note("enable"); }
    void OnFirstFrame() override { Note("first"); }
    void OnDisable() override { Note("disable"); }
    void OnDestroy() override { Note("destroy"); }
    void OnFrame() override {
        if (spawnInFrame) {
            // Cleared before the spawn, so one request makes one object and later frames add
            // nothing.
            spawnInFrame = false;
            SceneObject::Create("spawned")->AddComponent<Stamped>("s");
        }
    }
    bool spawnInFrame = false;

private:
    // Frame 0 in a stamp means the hook ran before the first step.
    void Note(const char* hook) { g_events.push_back(tag_ + ":" + hook + "@" + std::to_string(Time::frameCount)); }
    std::string tag_;
};

// Adds a marker at four phases of the frame, so a test can read from the list between which phases
// a hook ran. Also registers "Stamped", a scene whose one object "b" stamps its hooks.
class LifecycleTimingTest : public LifecycleTest {
protected:
    void SetUp() override {
        LifecycleTest::SetUp();
        SceneManager::Register("Stamped", [](Scene&) { SceneObject::Create("b")->AddComponent<Stamped>("b"); });
        for (Phase p : {Phase::SceneOperations, Phase::FirstFrame, Phase::Render, Phase::Destruction})
            Engine::RegisterSystem(p, std::string("mark.") + PhaseName(p),
                                   [p] { g_events.push_back(std::string("|") + PhaseName(p)); });
    }
    // Steps a frame and returns what it wrote.
    std::vector<std::string> Frame() {
        // Drops what was written during set-up and earlier frames, so the result holds this frame
        // alone.
        g_events.clear();
        Step();
        return g_events;
    }
};

TEST_F(LifecycleTimingTest, AnAsynchronouslyLoadedSceneIsEnabledAndHasItsFirstFrameInTheFrameItActivates) {
    SceneManager::CreateScene("Main");
    // Uses up frame 1, so the scene asked for next activates in frame 2.
    Step();
    ASSERT_TRUE(SceneManager::LoadSceneAsync("Stamped", LoadMode::Additive));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"b:enable@2", "|SceneOperations", "b:first@2", "|FirstFrame", "|Render", "|Destruction"}));
}

TEST_F(LifecycleTimingTest, ASceneLoadedFromAHookActivatesWhenTheNextFrameStartsAndHasItsFirstFrameThen) {
    SceneManager::Register("Asker", [](Scene&) {
        struct Asker : Behaviour {
            void OnFrame() override {
                // This runs in the frame hook, after frame 1's SceneOperations has passed, so the
                // load can't take effect before frame 2. The asked flag keeps it to one request.
                if (!asked) SceneManager::LoadScene("Stamped");
                asked = true;
            }
            bool asked = false;
        };
        SceneObject::Create("asker")->AddComponent<Asker>();
    });
    SceneManager::LoadScene("Asker");
    EXPECT_EQ(Frame(), (std::vector<std::string>{"|SceneOperations", "|FirstFrame", "|Render", "|Destruction"}));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"b:enable@2", "|SceneOperations", "b:first@2", "|FirstFrame", "|Render", "|Destruction"}));
}

// The first-frame phase of frame 1 is over when "s" is created, so "s" is enabled on the spot,
// between the FirstFrame and Render markers, but has its first frame in frame 2.
TEST_F(LifecycleTimingTest, AnObjectCreatedInAFrameHookIsEnabledAtOnceAndHasItsFirstFrameInTheNextFrame) {
    SceneManager::CreateScene("Main");
    SceneObject::Create("spawner")->AddComponent<Stamped>("p")->spawnInFrame = true;
    Step();
    EXPECT_EQ(g_events, (std::vector<std::string>{"p:enable@0", "|SceneOperations", "p:first@1", "|FirstFrame", "s:enable@1", "|Render", "|Destruction"}));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"|SceneOperations", "s:first@2", "|FirstFrame", "|Render", "|Destruction"}));
}

// The unloaded scene's objects are disabled and then destroyed ahead of the SceneOperations
// marker, at the start of the frame, while an ordinary Destroy waits for the Destruction phase.
TEST_F(LifecycleTimingTest, AnUnloadedScenesObjectsGoWhereTheUnloadTakesEffectNotInDestruction) {
    SceneManager::CreateScene("Main");
    SceneManager::LoadScene("Stamped", LoadMode::Additive);
    Step();
    ASSERT_TRUE(SceneManager::UnloadSceneAsync("Stamped"));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"b:disable@2", "b:destroy@2", "|SceneOperations", "|FirstFrame", "|Render", "|Destruction"}));
    EXPECT_EQ(SceneManager::GetSceneByName("Stamped"), nullptr);
}

TEST_F(LifecycleTimingTest, ADestroyAskedForInAFrameTakesEffectAfterRenderInDestruction) {
    SceneManager::CreateScene("Main");
    SceneObject* doomed = SceneObject::Create("doomed");
    doomed->AddComponent<Stamped>("d");
    struct Killer : Behaviour {
        void OnFrame() override { SceneObject::Destroy(victim.Get()); }
        Ref<SceneObject> victim;
    };
    auto* killer = SceneObject::Create("killer")->AddComponent<Killer>();
    Step();
    // Set after a step, so that "d" has had its enable and first frame, and the request falls in
    // frame 2, the one being compared.
    killer->victim = doomed;
    EXPECT_EQ(Frame(), (std::vector<std::string>{"|SceneOperations", "|FirstFrame", "|Render", "d:disable@2", "d:destroy@2", "|Destruction"}));
}

// Calling StartSequence runs Seq up to its first wait, so "seq-start" precedes the Invoke with no
// delay that was asked for earlier. The invoke still falls in frame 1, before the late hook, and
// the end-of-frame wait resumes after it. In frame 2 the sequence resumes before the late hook.
TEST_F(LifecycleTest, FrameOrderPutsSequencesAfterFrameAndEndOfFrameLast) {
    struct Order : Behaviour {
        void OnFrame() override {
            if (Time::frameCount == 1) {
                g_events.push_back("frame");
                Invoke("Late", 0.0f);
                StartSequence(Seq());
            }
        }
        void OnLateFrame() override {
            if (Time::frameCount <= 2) g_events.push_back("late@" + std::to_string(Time::frameCount));
        }
        void Late() { g_events.push_back("invoke@" + std::to_string(Time::frameCount)); }
        Co Seq() {
            g_events.push_back("seq-start");
            co_await WaitForEndOfFrame();
            g_events.push_back("eof@" + std::to_string(Time::frameCount));
            co_await NextFrame();
            g_events.push_back("next@" + std::to_string(Time::frameCount));
        }
        // Ties the name to the method, so that Invoke can find it by its string.
        Order() { Expose("Late", &Order::Late); }
    };
    SceneManager::CreateScene("T");
    SceneObject::Create("o")->AddComponent<Order>();
    Step();
    Step();
    EXPECT_EQ(g_events, (std::vector<std::string>{"frame", "seq-start", "invoke@1", "late@1", "eof@1", "next@2", "late@2"}));
}

}  // namespace
}  // namespace ps
