// The boot scene and app shell: loading bar, caption loop, safe area, back key.
#include "flow/IntroMgr.h"
#include "flow/UILoadingText.h"
#include "flow/UIModify4Notch.h"
#include "platform/LaunchOptions.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

class BootSceneTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // A stand-in play scene, so the boot scene is tested on its own.
        realPlay_ = SceneManager::IsRegistered("GamePlay");
        SceneManager::Register("BootTarget", [](Scene&) { SceneObject::Create("PlayMarker"); });
    }
    bool realPlay_ = false;
};

TEST_F(BootSceneTest, BarFillsToOneBeforeThePlaySceneReplacesBoot) {
    if (!realPlay_) SceneManager::Register("GamePlay", [](Scene&) { SceneObject::Create("PlayMarker"); });
    ASSERT_NE(SceneManager::LoadScene("Boot"), nullptr);
    Step();
    EXPECT_EQ(Screen::sleepTimeout, Screen::kNeverSleep);
    UIImage* bar = SceneObject::Find("ProgressBar")->GetComponent<UIImage>();
    Ref<SceneObject> intro(SceneObject::Find("IntroMgr"));
    float lastFill = 0;
    bool sawFullBeforeSwitch = false;
    const bool switched = RunUntil(
        [&] {
            if (!intro) return true;
            sawFullBeforeSwitch = bar->fillAmount == 1.0f;
            EXPECT_GE(bar->fillAmount, lastFill);  // never runs backwards
            lastFill = bar->fillAmount;
            return false;
        },
        5.0);
    EXPECT_TRUE(switched);
    EXPECT_TRUE(sawFullBeforeSwitch);
    // 1 s delay, a frame, then under a second for the eased bar to run full.
    EXPECT_GT(Time::realtimeSinceStartup, 1.5);
    EXPECT_LT(Time::realtimeSinceStartup, 2.3);
    EXPECT_NE(SceneObject::Find("AppShell"), nullptr);  // kept across the switch
    EXPECT_EQ(SceneManager::GetSceneByName("Boot"), nullptr);
}

// Seconds the title was up before the program ran (the browser's loader) shorten the pause
// before the bar, never below nothing; none leaves the whole second.
TEST_F(BootSceneTest, TitleShownBeforeTheProgramCountsTowardThePause) {
    struct Case {
        double shownBefore, switchAfter, switchBefore;
    };
    for (const Case c : {Case{0.0, 1.5, 2.3}, Case{0.4, 1.1, 1.5}, Case{6.0, 0.5, 1.1}, Case{-2.0, 1.5, 2.3}}) {
        SCOPED_TRACE(c.shownBefore);
        Engine::Reset();
        RegisterGame();
        if (!realPlay_) SceneManager::Register("GamePlay", [](Scene&) { SceneObject::Create("PlayMarker"); });
        LaunchOptions::titleShownSeconds = c.shownBefore;
        ASSERT_NE(SceneManager::LoadScene("Boot"), nullptr);
        Ref<SceneObject> intro(SceneObject::Find("IntroMgr"));
        EXPECT_TRUE(RunUntil([&] { return !intro; }, 5.0));
        EXPECT_GT(Time::realtimeSinceStartup, c.switchAfter);
        EXPECT_LT(Time::realtimeSinceStartup, c.switchBefore);
    }
    LaunchOptions::titleShownSeconds = 0;
}

TEST_F(BootSceneTest, CaptionShowsEachStringHalfASecondTenTimesThenKeepsTheLast) {
    SceneManager::CreateScene("T");
    SceneObject* o = SceneObject::Create("cap");
    o->AddComponent<UIRect>();
    auto* text = o->AddComponent<UIText>();
    o->SetActive(false);
    auto* cap = o->AddComponent<UILoadingText>();
    cap->strList = {"a", "b", "c"};
    o->SetActive(true);
    EXPECT_EQ(text->text, "a");
    RunFor(0.5);
    EXPECT_EQ(text->text, "b");
    RunFor(1.0);
    EXPECT_EQ(text->text, "a");
    EXPECT_EQ(cap->nowCount, 1);
    RunFor(14.0);
    EXPECT_EQ(cap->nowCount, 10);
    EXPECT_EQ(text->text, "c");
    RunFor(2.0);
    EXPECT_EQ(text->text, "c");
    // Disabled it stops; enabled again it starts over with fresh passes.
    cap->SetEnabled(false);
    cap->SetEnabled(true);
    EXPECT_EQ(cap->nowCount, 0);
    EXPECT_EQ(text->text, "a");
}

TEST_F(BootSceneTest, SafeAreaSetsOnlyTheAnchors) {
    Screen::SetSize(1080, 2340);
    Screen::safeArea = Rect{0, 0, 1080, 2250};
    SceneManager::CreateScene("T");
    SceneObject* o = SceneObject::Create("panel");
    auto* r = o->AddComponent<UIRect>();
    r->anchoredPosition = {3, 4};
    o->SetActive(false);
    auto* notch = o->AddComponent<UIModify4Notch>();
    o->SetActive(true);
    EXPECT_EQ(r->anchorMin, Vec2(0, 0));
    EXPECT_NEAR(r->anchorMax.x, 1.0f, 1e-6);
    EXPECT_NEAR(r->anchorMax.y, 2250.0f / 2340.0f, 1e-6);
    EXPECT_EQ(r->anchoredPosition, Vec2(3, 4));
    r->anchorMax = {0.5f, 0.5f};
    notch->Refresh();  // same safe area: nothing changes
    EXPECT_EQ(r->anchorMax, Vec2(0.5f, 0.5f));
}

TEST_F(BootSceneTest, ReleasingEscapeQuits) {
    Application::ClearQuit();
    ASSERT_NE(SceneManager::LoadScene("Boot"), nullptr);
    Step();
    Input::ReleaseKey("Escape");
    Step();
    EXPECT_TRUE(Application::QuitRequested());
    Application::ClearQuit();
}

}  // namespace
}  // namespace ps
