// The bot plays the real play scene through input alone: aimed shots land as aimed, its lines
// repeat for a seed, a stuck stage and a store that disagrees with the run fail it.
#include <filesystem>
#include <string>
#include <vector>

#include "flow/GameMgr.h"
#include "support/OtherConnection.h"
#include "support/SceneTest.h"
#include "tools/bot/BotPlayer.h"

namespace ps {
namespace {

class BotPlayerTest : public test::SceneTest {
protected:
    // Plays until the bot is done or `limitSeconds` of simulated time pass.
    void Play(BotPlayer& bot, double limitSeconds) {
        ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
        bot.Start();
        const double end = Time::realtimeSinceStartup + limitSeconds;
        while (!bot.Finished() && Time::realtimeSinceStartup < end) {
            bot.BeforeFrame();
            Step();
            bot.AfterFrame();
        }
    }
    std::vector<std::string> BotLines() const {
        std::vector<std::string> out;
        for (const std::string& l : Log::Captured())
            if (l.rfind("bot: ", 0) == 0 && l.find(" s wall") == std::string::npos) out.push_back(l);
        return out;
    }
    int Count(const std::string& part) const {
        int n = 0;
        for (const std::string& l : Log::Captured()) n += l.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(BotPlayerTest, PlaysStagesAsAimedAndTheStoreAgrees) {
    BotPlayer bot(3, 11);
    Play(bot, 400);
    ASSERT_TRUE(bot.Finished());
    ASSERT_FALSE(bot.Failed());
    EXPECT_EQ(bot.Played(), 3);
    EXPECT_EQ(bot.Wins() + bot.Pains() + bot.Misses(), 3);
    EXPECT_GT(bot.Wins(), 0);
    // A shot aimed at the circle wins: the bot really watches the lines.
    EXPECT_EQ(Count("(aimed for a win)"), Count("won (aimed for a win)"));
    EXPECT_EQ(Count("bot: stored stage "), 3);
    EXPECT_EQ(bot.Finish(1.0, 1), 0);
    EXPECT_TRUE(Logged("bot: stored progress agrees with the run"));
    EXPECT_EQ(Prefs::GetInt("maxstage") > 0, bot.Wins() > 0);
}

TEST_F(BotPlayerTest, TheSameSeedPlaysTheSameRun) {
    std::vector<std::string> runs[2];
    for (auto& lines : runs) {
        Engine::Reset();
        Prefs::DeleteAll();
        Random::Seed(3);
        Log::StartCapture();
        BotPlayer bot(1, 3);
        Play(bot, 200);
        bot.Finish(0.0, 0);
        lines = BotLines();
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_GE(runs[0].size(), 3u);
}

TEST_F(BotPlayerTest, AStageWithoutProgressFailsTheRunNamingIt) {
    const std::string empty = ::testing::TempDir() + "pinsmith_bot_no_stages";
    std::filesystem::create_directories(empty + "/Resources/StageFile");
    Resources::SetDataFolder(empty);
    BotPlayer bot(1, 1);
    Play(bot, BotPlayer::kStuckSeconds + 10);  // the flow finds no stage and stops
    EXPECT_TRUE(bot.Failed());
    EXPECT_EQ(bot.Finish(1.0, 1), 1);
    const int stage = SceneObject::Find("GameMgr")->GetComponent<GameMgr>()->nowStage;
    EXPECT_EQ(Count("bot: FAILED: stage " + std::to_string(stage) + " made no progress for 60 s (waiting for the aim)"), 1);
    std::filesystem::remove_all(empty);
}

TEST_F(BotPlayerTest, AStoreThatDisagreesWithTheRunFailsIt) {
    BotPlayer bot(1, 2);
    Play(bot, 200);
    ASSERT_TRUE(bot.Finished());
    Prefs::SetInt("maxstage", 42);
    EXPECT_EQ(bot.Finish(1.0, 1), 1);
    EXPECT_EQ(Count("bot: FAILED: stored progress disagrees at the end: highest stage 42"), 1);
}

// A store written by someone else: the bot reads it by the game's rules, so a win string kept
// as the integer 111111 is six wins it must find again, and a highest stage it cannot read
// fails the run instead of passing as "nothing stored".
TEST_F(BotPlayerTest, AStoreOfTheWrongTypesIsSeenForWhatItIs) {
    struct Case {
        const char* what;
        const char* sql;
        bool fails;
        const char* line;
    };
    const Case cases[] = {
        {"wins as an integer", "INSERT INTO prefs VALUES('maxstage', 0, 6, NULL), ('winstring', 0, 111111, NULL)", false,
         "bot: playing 1 stages; stored highest stage 6, 6 stages won"},
        {"highest stage as a word", "INSERT INTO prefs VALUES('maxstage', 1, NULL, 'six'), ('winstring', 1, 0, '111111')", true,
         "bot: FAILED: the stored progress cannot be read at the start: 'maxstage' is not a stage number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Prefs::DeleteAll();
        Log::StartCapture();
        ASSERT_TRUE(test::OtherConnection(PrefsPath()).Exec(c.sql));
        BotPlayer bot(1, 2);
        Play(bot, 200);
        EXPECT_EQ(bot.Finish(1.0, 1), c.fails ? 1 : 0);
        EXPECT_EQ(Count(c.line), 1);
        EXPECT_EQ(Count("bot: stored progress agrees with the run"), c.fails ? 0 : 1);
        if (!c.fails) {
            std::string wins;
            EXPECT_EQ(Prefs::TryGetString("winstring", wins), PrefsRead::Found);
            EXPECT_EQ(wins.substr(0, 6), "111111");
        }
    }
}

}  // namespace
}  // namespace ps
