// A whole stage of the real play and character scenes: the caption, sounds and vibration
// that follow the outcome, under the user's switches.
#include <algorithm>
#include <string>
#include <vector>

#include "aim/AimConMgr.h"
#include "feedback/FeedbackFixture.h"
#include "flow/GameMgr.h"
#include "platform/Haptics.h"

namespace ps {
namespace {

using Kind = AudioEvent::Kind;

struct StageCase {
    const char* name;
    bool win;
    bool soundOn, hapticOn;
};

class StageFeedbackTest : public test::FeedbackTest, public ::testing::WithParamInterface<StageCase> {
protected:
    static GameMgr* Gm() {
        SceneObject* o = SceneObject::Find("GameMgr");
        return o ? o->GetComponent<GameMgr>() : nullptr;
    }
    // The log line right after `line`, or "" when there is none.
    static std::string LineAfter(const std::string& line) {
        const auto& all = Log::Captured();
        auto it = std::find(all.begin(), all.end(), line);
        return (it == all.end() || it + 1 == all.end()) ? "" : *(it + 1);
    }
};

TEST_P(StageFeedbackTest, OutcomeGivesItsCaptionSoundsAndVibration) {
    const StageCase& c = GetParam();
    if (!c.soundOn) Prefs::SetInt("sound", 0);
    if (!c.hapticOn) Prefs::SetInt("haptic", 0);
    ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
    GameMgr* gm = Gm();
    ASSERT_NE(gm, nullptr);
    // Skip speeds the walk-in up; the flow puts the time scale back before the result.
    ASSERT_TRUE(RunUntil([&] { return gm->goBtnSkip && gm->goBtnSkip->ActiveInHierarchy(); }, 10.0));
    gm->BtnOnSkip();
    ASSERT_TRUE(RunUntil([&] { return gm->aimConMgr && gm->aimConMgr->bMoveLine; }, 30.0));
    EXPECT_TRUE(Logged(" Show Balloon Text"));
    const WordsDataMgr& words = *FxMgr::Peek()->wordsData;
    const std::string help = LineAfter(" Show Balloon Text");
    EXPECT_NE(std::find(words.helpList.begin(), words.helpList.end(), help.substr(std::string(" Caption: ").size())),
              words.helpList.end())
        << help;

    AudioSource::ClearRecord();
    Haptics::ClearRecord();
    // The point itself is the aim's business; the target is on the body either way.
    gm->ShowAcupunture(c.win, gm->nowTargetPos, false);
    ASSERT_TRUE(RunUntil([&] { return gm->goPanBtn && gm->goPanBtn->ActiveInHierarchy(); }, 40.0));

    const std::string logLine = c.win ? "   Success !!" : "   Ouch !!";
    EXPECT_EQ(LoggedCount(logLine), 1);
    EXPECT_EQ(LoggedCount(c.win ? "   Ouch !!" : "   Success !!"), 0);
    const std::vector<std::string>& list = c.win ? words.thanksList : words.ouchList;
    const std::string caption = LineAfter(logLine);
    ASSERT_EQ(caption.rfind(" Caption: ", 0), 0u) << caption;
    EXPECT_NE(std::find(list.begin(), list.end(), caption.substr(10)), list.end()) << caption;

    std::vector<std::string> clips;
    for (const AudioEvent& e : Events("SoundMgr", Kind::OneShot)) {
        clips.push_back(e.clip);
        EXPECT_EQ(e.volume, c.soundOn ? 1.0f : 0.0f) << e.clip;
    }
    const std::vector<std::string> expected =
        c.win ? std::vector<std::string>{"hit", "effect", "win"} : std::vector<std::string>{"hit", "effect", "ouch", "miss"};
    EXPECT_EQ(clips, expected);

    if (c.hapticOn) {
        ASSERT_EQ(Haptics::Recorded().size(), 1u);
        EXPECT_EQ(Haptics::Recorded()[0].kind, HapticEvent::Kind::Vibrate);
        EXPECT_EQ(Haptics::Recorded()[0].durationMs, c.win ? 150 : 550);
        EXPECT_EQ(Haptics::Recorded()[0].amplitude, 190);
    } else {
        EXPECT_TRUE(Haptics::Recorded().empty());
    }
    EXPECT_EQ(FxMgr::Peek()->goBlackGrad->ActiveSelf(), !c.win);  // left on until the next stage
}

INSTANTIATE_TEST_SUITE_P(Outcomes, StageFeedbackTest,
                         ::testing::Values(StageCase{"Win", true, true, true}, StageCase{"Loss", false, true, true},
                                           StageCase{"LossSoundAndHapticsOff", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ps
