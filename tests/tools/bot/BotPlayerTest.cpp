// The bot plays the real play scene through input alone: aimed shots land as aimed, its lines
// repeat for a seed, a stuck stage and a store that disagrees with the run fail it.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flow/GameMgr.h"
#include "platform/Outbox.h"
#include "platform/services/OutboxSender.h"
#include "support/OtherConnection.h"
#include "support/SceneTest.h"
#include "tools/bot/BotCrowd.h"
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

// The human-like player: its play events say where its taps landed, so they show its lag.
class HumanBotTest : public BotPlayerTest {
protected:
    void SetUp() override {
        BotPlayerTest::SetUp();
        setenv(CollectorSettings::kUrlEnv, "http://127.0.0.1:9/events", 1);  // events are kept, never sent
    }
    void TearDown() override {
        unsetenv(CollectorSettings::kUrlEnv);
        BotPlayerTest::TearDown();
    }
    std::vector<nlohmann::json> Attempts() const {
        std::vector<nlohmann::json> out;
        for (const OutboxEvent& e : Outbox::Oldest(1000))
            if (e.name == "play_attempt") out.push_back(nlohmann::json::parse(e.json)["values"]);
        return out;
    }
};

// With no timing error every tap lands its lag from the middle of its line's window, give or
// take the half frame the tap is rounded to (8.3 ms at 60 frames a second).
TEST_F(HumanBotTest, EachTapLandsItsLagFromTheMiddleOfItsWindow) {
    const double lags[] = {0, 90, -90};
    for (double lag : lags) {
        SCOPED_TRACE("lag " + std::to_string(lag));
        Engine::Reset();
        Prefs::DeleteAll();
        std::vector<std::string> queued;
        for (const OutboxEvent& e : Outbox::Oldest(1000)) queued.push_back(e.id);
        Outbox::Remove(queued);
        BotPlayer bot(2, 5, HumanStyle{lag, 0, 5});
        Play(bot, 400);
        ASSERT_TRUE(bot.Finished());
        ASSERT_FALSE(bot.Failed());
        const std::vector<nlohmann::json> attempts = Attempts();
        ASSERT_EQ(attempts.size(), 2u);
        for (const nlohmann::json& a : attempts)
            for (const char* tap : {"tap1_ms", "tap2_ms"}) {
                ASSERT_TRUE(a[tap].is_number()) << a.dump();
                EXPECT_NEAR(a[tap].get<double>(), lag, 9.0) << tap;
            }
        // Stages 1 and 2 leave more than 250 ms for each tap: all of these win.
        EXPECT_EQ(bot.Wins(), 2);
        EXPECT_EQ(bot.LastStage(), 2);
    }
}

// Late by far more than stage 1 allows, the player loses, tries again and gives up at its
// patience; what it did is in its tally.
TEST_F(HumanBotTest, GivesUpAfterItsPatienceOfLossesInARow) {
    BotPlayer bot(20, 8, HumanStyle{600, 0, 3});
    Play(bot, 600);
    ASSERT_TRUE(bot.Finished());
    EXPECT_FALSE(bot.Failed());
    EXPECT_EQ(bot.Played(), 3);
    EXPECT_EQ(bot.Wins(), 0);
    EXPECT_EQ(bot.QuitAt(), 1);
    ASSERT_EQ(bot.Tally().size(), 1u);
    EXPECT_EQ(bot.Tally().at(1).attempts, 3);
    EXPECT_FALSE(bot.Tally().at(1).firstTryWin);
    EXPECT_TRUE(bot.Verify());  // giving up early is no failure
    const std::vector<nlohmann::json> attempts = Attempts();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0]["retry"], false);
    EXPECT_EQ(attempts[1]["retry"], true);
    EXPECT_EQ(attempts[2]["retry"], true);
    EXPECT_EQ(Count("giving up after 3 losses in a row"), 1);
}

// The losses in a row a player puts up with: geometric with the mean given, by the inverse of
// its distribution (1 + floor(ln u / ln(1 - 1/mean))).
TEST(CrowdPatience, IsGeometricWithTheMeanGiven) {
    struct Case {
        double mean, u;
        int want;
    };
    const Case cases[] = {
        {5, 1.0, 1}, {5, 0.81, 1}, {5, 0.79, 2}, {5, 0.5, 4}, {5, 0.01, 21},
        {1, 0.01, 1}, {2, 0.24, 3}, {2, 0.26, 2}, {5, 0.0, 3096},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatienceFromUniform(c.mean, c.u), c.want) << "mean " << c.mean << ", u " << c.u;
}

}  // namespace
}  // namespace ps
