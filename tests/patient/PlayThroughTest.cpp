// The real play scene with the real character scene, driven only by taps and button clicks:
// consecutive stages from the walk-in to the result panel, won or lost as the taps fall.
#include <gtest/gtest.h>

#include <cmath>

#include "aim/AimConMgr.h"
#include "flow/GameMgr.h"
#include "platform/Prefs.h"
#include "progress/PlayData.h"
#include "support/SceneTest.h"

namespace ps::test {
namespace {

enum class Shot { Win, Pain };

class PlayThroughTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Scene* play = SceneManager::LoadScene("GamePlay");
        ASSERT_NE(play, nullptr);
        SceneObject* o = SceneObject::Find("GameMgr");
        ASSERT_NE(o, nullptr);
        gm = o->GetComponent<GameMgr>();
        aim = gm->aimConMgr.Get();
        ASSERT_NE(aim, nullptr);
    }

    // Taps the screen centre in the coming frame (the aim reads the raw release).
    void TapNow() { Tap(Vec2(Screen::width * 0.5f, Screen::height * 0.5f)); }

    // Steps until `line`'s coordinate comes within reach of `goal`, then taps.
    bool TapWhenAt(const std::function<float()>& line, float goal, double limit) {
        const bool ok = RunUntil([&] { return std::fabs(line() - goal) < 0.04f; }, limit);
        TapNow();
        return ok;
    }

    // Plays the current stage from its set-up to the result panel; the taps put the needle on
    // the target, or 0.6 units beside it (still on the patient).
    bool PlayStage(Shot shot) {
        const Vec2 target = gm->nowTargetPos;
        const Vec2 goal = shot == Shot::Win ? target : target + Vec2(target.x < 0 ? 0.6f : -0.6f, 0);
        TapNow();  // starts the vertical line
        if (!TapWhenAt([&] { return aim->trVLine->Position().x; }, goal.x, 10)) return false;
        if (!TapWhenAt([&] { return aim->trHLine->Position().y; }, goal.y, 10)) return false;
        return RunUntil([&] { return gm->goPanBtn->ActiveInHierarchy(); }, 40);
    }

    GameMgr* gm = nullptr;
    AimConMgr* aim = nullptr;
};

TEST_F(PlayThroughTest, ConsecutiveStagesFromEntryToResult) {
    struct Step {
        Shot shot;
        const char* button;  // pressed on the result panel
        int stage;           // the stage played
    };
    const Step steps[] = {
        {Shot::Win, "Next", 1}, {Shot::Pain, "Retry", 2}, {Shot::Win, "Next", 2},
        {Shot::Pain, "Next", 3}, {Shot::Win, "Next", 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "stage " << s.stage);
        // The player hurries the walk-in along; the centre puts the time scale back to 1.
        ASSERT_TRUE(RunUntil([&] { return gm->goBtnSkip->ActiveInHierarchy(); }, 10));
        ASSERT_TRUE(Click("Skip"));
        EXPECT_FLOAT_EQ(Time::timeScale, 3.0f);
        ASSERT_TRUE(RunUntil([&] { return aim->bMoveLine; }, 40)) << "the aim never started";
        ASSERT_EQ(gm->nowStage, s.stage);
        const int fins = LoggedCount(" ---- Fin Show Reaction");
        ASSERT_TRUE(PlayStage(s.shot));
        const bool win = s.shot == Shot::Win;
        EXPECT_EQ(gm->bNowWin, win);
        EXPECT_EQ(LoggedCount(" ---- Fin Show Reaction"), fins + 1) << "the patient reacted";
        EXPECT_EQ(gm->goBtnRetry->ActiveInHierarchy(), !win);
        EXPECT_FLOAT_EQ(Time::timeScale, 1.0f);
        ASSERT_TRUE(Click(s.button));
    }
    ASSERT_TRUE(RunUntil([&] { return gm->nowStage == 5 && aim->bMoveLine; }, 40)) << "stage 5 is under way";

    PlayData* pd = PlayData::Instance();
    ASSERT_NE(pd, nullptr);
    for (int stage = 1; stage <= 4; ++stage) EXPECT_EQ(pd->GetWinResult(stage), stage != 3) << stage;
    EXPECT_EQ(Prefs::GetInt("maxstage"), 4);
    EXPECT_EQ(Prefs::GetInt("stage"), 5);
    EXPECT_EQ(LoggedCount(" clear Event"), 3) << "stages 1, 2 and 4 each raised the highest stage";
    EXPECT_GE(LoggedCount("   Hit char_mesh"), 5) << "every shot landed on the baked body";
    EXPECT_EQ(LoggedCount(" model or controller is null"), 0);
}

}  // namespace
}  // namespace ps::test
