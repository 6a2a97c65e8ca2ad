// The stage-jump panel on the real "GamePlay" scene: opening proposes the next stage and
// freezes game time, the slider picks the stage, Play closes the panel and plays it through
// the retry path. The character scene is swapped for an empty one: only the flow matters here.
#include <cmath>
#include <string>

#include "flow/GameMgr.h"
#include "platform/LaunchOptions.h"
#include "platform/UI.h"
#include "scenes/TestPanelBuilder.h"
#include "support/SceneTest.h"
#include "tools/testers/TestMgr.h"
#include "flow/GameLaunch.h"

namespace ps {
namespace {

class TestMgrTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        GameLaunch::startStage = 0;
        LaunchOptions::testers = true;
    }

    // The play scene starting at `storedStage`, with its test panel, after its first frame.
    bool Load(int storedStage) {
        Prefs::SetInt("stage", storedStage);
        Scene* scene = SceneManager::LoadScene("GamePlay");
        if (!scene) return false;
        SceneObject* gmObj = SceneObject::Find("GameMgr");
        gm = gmObj ? gmObj->GetComponent<GameMgr>() : nullptr;
        if (!gm) return false;
        gm->charSceneName = "Empty";
        SceneObject* tmObj = SceneObject::Find("TestMgr");
        tm = tmObj ? tmObj->GetComponent<TestMgr>() : nullptr;
        if (!tm) return false;
        Step();
        return gm->nowStage == storedStage;
    }
    bool PanelOpen() const { return tm->goPan4Test && tm->goPan4Test->ActiveInHierarchy(); }
    std::string Shown() const { return tm->txtNextStageNum ? tm->txtNextStageNum->text : "?"; }
    // A tap on the slider's track where `stage` lies.
    void TapSliderAt(int stage) {
        UISlider* s = tm->sldStageNum.Get();
        const Rect r = s->gameObject()->GetComponent<UIRect>()->ScreenRect();
        const float t = (static_cast<float>(stage) - s->minValue) / (s->maxValue - s->minValue);
        Tap(Vec2(r.x + t * r.width, r.y + r.height * 0.5f));
    }

    GameMgr* gm = nullptr;
    TestMgr* tm = nullptr;
};

TEST_F(TestMgrTest, PanelStartsClosedAndOpensOnTheTButtonProposingTheNextStage) {
    ASSERT_TRUE(Load(4));
    EXPECT_FALSE(PanelOpen());
    EXPECT_EQ(Time::timeScale, 1.0f);

    ASSERT_TRUE(Click("BtnTest"));
    EXPECT_TRUE(PanelOpen());
    EXPECT_EQ(tm->iToStage, 5);
    EXPECT_EQ(tm->sldStageNum->Value(), 5.0f);
    EXPECT_EQ(tm->sldStageNum->maxValue, static_cast<float>(gm->maxStage));
    EXPECT_EQ(Shown(), "5");
    EXPECT_EQ(Time::timeScale, 0.0f);

    // Game time stands still while the panel is open and runs again once it closes.
    const double frozen = Time::time;
    RunFor(1.0);
    EXPECT_EQ(Time::time, frozen);
    EXPECT_TRUE(tm->bOpened);
    ASSERT_TRUE(Click("BtnCloseTest"));
    EXPECT_FALSE(PanelOpen());
    EXPECT_EQ(Time::timeScale, 1.0f);
    // The closing tap is still the panel's for a moment.
    EXPECT_TRUE(tm->bOpened);
    RunFor(0.45);
    EXPECT_TRUE(tm->bOpened);
    RunFor(0.1);
    EXPECT_FALSE(tm->bOpened);
    EXPECT_GT(Time::time, frozen + 0.5);
    // Closing plays nothing: the stage is still the one being played.
    EXPECT_EQ(gm->nowStage, 4);
    EXPECT_FALSE(Logged("Retry"));
}

TEST_F(TestMgrTest, SliderValueIsTruncatedTowardZero) {
    ASSERT_TRUE(Load(1));
    tm->OpenPanel4Test();
    struct Case {
        float val;
        int stage;
    };
    for (const Case& c : {Case{7.9f, 7}, Case{7.0f, 7}, Case{12.5f, 12}, Case{0.99f, 0}, Case{-0.5f, 0}}) {
        SCOPED_TRACE(c.val);
        tm->OnValueChanged(c.val);
        EXPECT_EQ(tm->iToStage, c.stage);
        EXPECT_EQ(Shown(), std::to_string(c.stage));
    }
    // A value that is not a number leaves the choice as it was.
    tm->OnValueChanged(3.2f);
    tm->OnValueChanged(std::nanf(""));
    EXPECT_EQ(tm->iToStage, 3);
    EXPECT_EQ(Shown(), "3");
}

TEST_F(TestMgrTest, PlayJumpsToTheStageChosenOnTheSliderThroughRetry) {
    ASSERT_TRUE(Load(4));
    ASSERT_TRUE(Click("BtnTest"));
    TapSliderAt(9);
    EXPECT_EQ(tm->iToStage, 9);
    EXPECT_EQ(Shown(), "9");
    EXPECT_EQ(Time::timeScale, 0.0f);

    ASSERT_TRUE(Click("BtnSkipToStage"));
    EXPECT_FALSE(PanelOpen());
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_EQ(LoggedCount("Retry"), 1);
    EXPECT_FALSE(Logged("Next"));
    ASSERT_TRUE(RunUntil([&] { return gm->nowStageData.stage == 9; }, 3));
    EXPECT_EQ(gm->nowStage, 9);
    ASSERT_TRUE(gm->txtLevel);
    EXPECT_EQ(gm->txtLevel->text, "9");
    EXPECT_EQ(Prefs::GetInt("stage"), 9);
}

TEST_F(TestMgrTest, OnTheLastStageTheSliderKeepsTheProposalInRange) {
    ASSERT_TRUE(Load(60));
    ASSERT_EQ(gm->maxStage, 60);
    ASSERT_TRUE(Click("BtnTest"));
    EXPECT_EQ(tm->sldStageNum->Value(), 60.0f);
    EXPECT_EQ(tm->iToStage, 60);
    EXPECT_EQ(Shown(), "60");
}

TEST_F(TestMgrTest, WithoutGameMgrThePanelStaysClosedAndTimeRuns) {
    Scene* scene = SceneManager::CreateScene("T");
    TestMgr* lone = BuildTestPanel(*scene, nullptr);
    Step();
    lone->OpenPanel4Test();
    EXPECT_FALSE(lone->goPan4Test->ActiveSelf());
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_TRUE(Logged(" TestMgr: gameMgr is not set; the stage-jump panel stays closed"));
    lone->BtnOnSkipToNextStage();
    EXPECT_TRUE(Logged(" TestMgr: gameMgr is not set; no stage to jump to"));
    EXPECT_EQ(Time::timeScale, 1.0f);
}

// A player's game and a testers' game come from the same binary: only --testers builds the
// panel, its "T" button and the service buttons that can fake a purchase.
class TestersAidsTest : public test::SceneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TestersAidsTest, ThePanelAndItsButtonsExistOnlyForTesters) {
    LaunchOptions::testers = GetParam();
    ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
    Step();
    auto exists = [](const std::string& name) {
        for (Scene* s : SceneManager::Loaded())
            for (SceneObject* o : s->AllObjects())
                if (o->name == name) return true;
        return false;
    };
    for (const char* name : {"TestMgr", "BtnTest", "Pan4Test", "BtnSkipToStage", "BtnFbLogin", "BtnFbLogout", "BtnAfPurchase",
                             "BtnAfDeviceId"})
        EXPECT_EQ(exists(name), GetParam()) << name;
    // The game's own buttons are there either way.
    for (const char* name : {"Next", "Retry", "Skip", "BtnSettings"}) EXPECT_TRUE(exists(name)) << name;
    EXPECT_EQ(InputScript::ClickButton("BtnTest"), GetParam());
    Step();
}

INSTANTIATE_TEST_SUITE_P(PlayerAndTesters, TestersAidsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Testers" : "Player"; });

}  // namespace
}  // namespace ps
