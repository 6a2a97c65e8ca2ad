// Lifecycle, activation, destruction, lookup and frame order of the engine core.
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

std::vector<std::string> g_events;

class Recorder : public Behaviour {
public:
    explicit Recorder(std::string tag = "r") : tag_(std::move(tag)) {}
    void OnCreate() override { g_events.push_back(tag_ + ":create"); }
    void OnEnable() override { g_events.push_back(tag_ + ":enable"); }
    void OnFirstFrame() override { g_events.push_back(tag_ + ":first@" + std::to_string(Time::frameCount)); }
    void OnFrame() override {
        if (frames_++ < 2) g_events.push_back(tag_ + ":frame@" + std::to_string(Time::frameCount));
    }
    void OnDisable() override { g_events.push_back(tag_ + ":disable"); }
    void OnDestroy() override { g_events.push_back(tag_ + ":destroy"); }

private:
    std::string tag_;
    int frames_ = 0;
};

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

TEST_F(LifecycleTest, AddingToLiveObjectRunsCreateAndEnableAtOnce) {
    SceneManager::CreateScene("T");
    auto* o = SceneObject::Create("live");
    o->AddComponent<Recorder>("late");
    EXPECT_EQ(g_events, (std::vector<std::string>{"late:create", "late:enable"}));
    Step();
    EXPECT_EQ(g_events.back(), "late:frame@1");
}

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
    RunFor(3 * Engine::kFixedStep);
    EXPECT_EQ(ticks, 4);
    o->SetActive(false);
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
    Ref<SceneObject> ref(o), kidRef(kid);
    SceneObject::Destroy(o);
    EXPECT_TRUE(ref);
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
    for (SceneObject* o : {top, a, a1, b, off}) want.push_back(o->AddComponent<Recorder>(o->name));
    off->SetActive(false);
    auto got = top->GetComponentsInChildren<Recorder>();
    EXPECT_EQ(got, (std::vector<Recorder*>{want[0], want[1], want[2], want[3]}));
    EXPECT_EQ(top->GetComponentsInChildren<Recorder>(true).size(), 5u);
    a->transform().SetSiblingIndex(1);
    got = top->GetComponentsInChildren<Recorder>();
    EXPECT_EQ(got, (std::vector<Recorder*>{want[0], want[3], want[1], want[2]}));
}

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
    EXPECT_TRUE(copy->ActiveInHierarchy());
    auto* hc = copy->GetComponent<Holder>();
    ASSERT_NE(hc, nullptr);
    EXPECT_NE(hc->inside.Get(), part);
    EXPECT_EQ(hc->inside.Get(), copy->transform().Find("part")->gameObject());
    EXPECT_EQ(hc->outside.Get(), world);
    EXPECT_EQ(copy->transform().Find("part")->LocalPosition(), Vec3(1, 2, 3));
}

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
