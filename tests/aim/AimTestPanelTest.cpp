// The testers' stage-jump panel in the real play scene: opening and closing it is not an aim tap.
#include "aim/AimConMgr.h"
#include "flow/GameMgr.h"
#include "support/SceneTest.h"
#include "tools/testers/TestMgr.h"

namespace ps {
namespace {

class AimTestPanelTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        LaunchOptions::testers = true;
    }
};

TEST_F(AimTestPanelTest, TapsOnTheTestPanelDoNotMoveTheAim) {
    SceneManager::LoadScene("GamePlay");
    RunFor(0.5);
    AimConMgr* aim = nullptr;
    for (SceneObject* o : SceneManager::GetSceneByName("GamePlay")->AllObjects())
        if (auto* a = o->GetComponent<AimConMgr>()) aim = a;
    ASSERT_NE(aim, nullptr);
    ASSERT_TRUE(aim->gameMgr);
    aim->ReadyMoveLine();
    ASSERT_TRUE(aim->bMoveLine);

    EXPECT_FALSE(aim->gameMgr->InputBlocked());
    ASSERT_TRUE(Click("BtnTest"));
    EXPECT_TRUE(aim->gameMgr->InputBlocked());
    ASSERT_TRUE(Click("BtnCloseTest"));
    EXPECT_EQ(aim->nowLState, LineState::None);
    RunFor(0.6);  // the panel's half second after closing has passed
    Tap(Vec2(60, 1000));
    EXPECT_EQ(aim->nowLState, LineState::ToRight);
}

}  // namespace
}  // namespace ps
