// The observed funnel: what a handful of written-out players did comes out as counted by hand,
// the tier rule flags a win rate that moves against its window only, and a source that is not
// a collector's file is refused with a line saying why.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/check/DifficultyReport.h"
#include "tools/check/ObservedFunnel.h"

namespace ps {
namespace {

ObservedAttempt A(const char* install, const char* time, int stage, bool win, std::optional<double> tap1 = {},
                  std::optional<double> tap2 = {}) {
    ObservedAttempt a;
    a.install = install;
    a.time = time;
    a.stage = stage;
    a.win = win;
    a.tapMs[0] = tap1;
    a.tapMs[1] = tap2;
    return a;
}

StageDifficulty Window(int stage, int tier, double ms) {
    StageDifficulty d;
    d.stage = stage;
    d.tier = tier;
    d.parsed = true;
    d.v[0] = d.v[1] = d.h[0] = d.h[1] = TapWindow{true, 0, ms};
    return d;
}

const ObservedStage* Stage(const ObservedFunnel& f, int n) {
    for (const ObservedStage& s : f.stages)
        if (s.stage == n) return &s;
    return nullptr;
}

// Three players: "a" wins 1, loses 2 twice and wins it, then stops on 3; "b" wins 1 and stops on
// 2 after a loss; "c" wins 1 and 2 at once and stops on 3 with a loss. Their events arrive out
// of time order (a sender retrying, two devices): the order is the events' times.
TEST(ObservedFunnel, CountsWhatEachPlayerDidInTimeOrder) {
    const std::vector<ObservedAttempt> attempts = {
        A("a", "2026-01-01T00:00:40.000Z", 2, true, 10, -10),
        A("a", "2026-01-01T00:00:10.000Z", 1, true, 20, 0),
        A("b", "2026-01-01T00:00:05.000Z", 1, true, -20, 4),
        A("a", "2026-01-01T00:00:20.000Z", 2, false, 60, std::nullopt),
        A("a", "2026-01-01T00:00:30.000Z", 2, false, -60, 2),
        A("b", "2026-01-01T00:00:15.000Z", 2, false, 30, 30),
        A("c", "2026-01-01T00:00:01.000Z", 1, true, 0, 2),
        A("c", "2026-01-01T00:00:02.000Z", 2, true, 0, 0),
        A("c", "2026-01-01T00:00:03.000Z", 3, false),
        A("a", "2026-01-01T00:00:50.000Z", 3, true),
    };
    const ObservedFunnel f = BuildFunnel(attempts, {Window(1, 1, 200), Window(2, 1, 150), Window(3, 2, 90)});
    EXPECT_EQ(f.installs, 3);
    EXPECT_EQ(f.attempts, 10);
    ASSERT_EQ(f.stages.size(), 3u);

    const ObservedStage* s1 = Stage(f, 1);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->players, 3);
    EXPECT_EQ(s1->attempts, 3);
    EXPECT_EQ(s1->firstTryWins, 3);
    EXPECT_EQ(s1->stopped, 0);
    EXPECT_DOUBLE_EQ(s1->tapMean[0], 0.0);     // 20, -20, 0
    EXPECT_DOUBLE_EQ(s1->tapSd[0], 20.0);      // sample deviation: sqrt(800 / 2)
    EXPECT_DOUBLE_EQ(s1->tapMean[1], 2.0);     // 0, 4, 2
    EXPECT_DOUBLE_EQ(s1->windowMs, 200.0);

    const ObservedStage* s2 = Stage(f, 2);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->players, 3);
    EXPECT_EQ(s2->attempts, 5);
    EXPECT_EQ(s2->wins, 2);
    EXPECT_DOUBLE_EQ(s2->WinRate(), 0.4);
    EXPECT_EQ(s2->firstTryWins, 1);           // only c; a's first try at 20 s lost
    EXPECT_EQ(s2->winners, 2);
    EXPECT_DOUBLE_EQ(s2->medianToFirstWin, 2.0);  // a on its third try, c on its first
    EXPECT_EQ(s2->stopped, 1);                // b
    EXPECT_DOUBLE_EQ(s2->StoppedShare(), 1.0 / 3.0);
    EXPECT_EQ(s2->taps[0], 5);
    EXPECT_EQ(s2->taps[1], 4);                // a's second tap at 20 s never crossed the circle
    EXPECT_DOUBLE_EQ(s2->tapMean[0], 8.0);    // 10, 60, -60, 30, 0
    EXPECT_DOUBLE_EQ(s2->tapMean[1], 5.5);    // -10, 2, 30, 0

    const ObservedStage* s3 = Stage(f, 3);
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(s3->players, 2);
    EXPECT_EQ(s3->stopped, 2);
    EXPECT_EQ(s3->taps[0], 0);
    EXPECT_EQ(s3->tier, 2);

    const std::string csv = FunnelCsv(f);
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "stage,players,attempts,wins,win_rate,first_try_wins,first_try_win_rate,winners,"
              "median_attempts_to_first_win,stopped,stopped_share,tap1_n,tap1_mean_ms,tap1_sd_ms,tap2_n,tap2_mean_ms,"
              "tap2_sd_ms,window_ms,tier,flags");
    EXPECT_NE(csv.find("\n2,3,5,2,0.4000,1,0.3333,2,2.0,1,0.3333,5,8.0,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n3,2,2,1,0.5000,1,0.5000,1,1.0,2,1.0000,0,,,0,,,90.0,2,\n"), std::string::npos) << csv;
}

// A stage is judged against the one before it in its tier: a win rate that rises by more than
// 10 points while the window did not grow, or falls by more than 10 while it did not shrink.
TEST(ObservedFunnel, FlagsAWinRateThatMovesAgainstItsWindow) {
    struct Case {
        const char* what;
        int winsBefore, wins;   // of 40 attempts each
        double windowBefore, window;
        int tierAfter;
        int attempts;
        const char* flag;       // a part of the flag, or "" for none
    };
    const Case cases[] = {
        {"rises with a shorter window", 20, 26, 100, 90, 1, 40, "points above stage 1's while its window (90.0 ms) is no longer"},
        {"rises with a longer window", 20, 26, 100, 120, 1, 40, ""},
        {"rises by 10 points exactly", 20, 24, 100, 90, 1, 40, ""},
        {"falls with a longer window", 30, 20, 100, 110, 1, 40, "points below stage 1's while its window (110.0 ms) is no shorter"},
        {"falls with a shorter window", 30, 20, 100, 60, 1, 40, ""},
        {"another tier", 20, 30, 100, 90, 2, 40, ""},
        {"too few attempts", 20, 26, 100, 90, 1, 29, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ObservedAttempt> attempts;
        for (int i = 0; i < 40; ++i) attempts.push_back(A("p", "1", 1, i < c.winsBefore));
        for (int i = 0; i < c.attempts; ++i) attempts.push_back(A("p", "2", 2, i < c.wins * c.attempts / 40));
        const ObservedFunnel f = BuildFunnel(attempts, {Window(1, 1, c.windowBefore), Window(2, c.tierAfter, c.window)});
        ASSERT_EQ(f.stages.size(), 2u);
        EXPECT_TRUE(f.stages[0].breaks.empty());
        if (*c.flag)
            EXPECT_NE(f.stages[1].breaks.find(c.flag), std::string::npos) << f.stages[1].breaks;
        else
            EXPECT_EQ(f.stages[1].breaks, "");
    }
}

class ObservedSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ctest runs each case as a process of its own, side by side: a folder each.
        dir_ = ::testing::TempDir() + "pinsmith_observed_source_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Db(const std::string& name, const std::vector<std::string>& sql) {
        const std::string path = dir_ + "/" + name;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        for (const std::string& s : sql) EXPECT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << s;
        sqlite3_close(db);
        return path;
    }
    std::string dir_;
};

TEST_F(ObservedSourceTest, ACollectorsFileIsReadAndItsOddEventsSkipped) {
    const std::string create =
        "CREATE TABLE events(id TEXT PRIMARY KEY, source TEXT, name TEXT, time TEXT, event TEXT NOT NULL, received TEXT NOT NULL)";
    auto row = [](const char* id, const char* source, const char* name, const std::string& values) {
        return std::string("INSERT INTO events VALUES('") + id + "', '" + source + "', '" + name + "', 't', '{\"id\": \"" + id +
               "\", \"time\": \"2026-01-01T00:00:0" + id + ".000Z\", \"values\": " + values + "}', 'r')";
    };
    const std::string path = Db("collector.db", {
        create,
        row("1", "play", "play_attempt", R"({"install": "x", "stage": 4, "outcome": "pain", "tap1_ms": -12, "tap2_ms": null})"),
        row("2", "play", "play_attempt", R"({"install": "x", "stage": 4, "outcome": "win", "tap1_ms": 3, "tap2_ms": 7})"),
        row("3", "play", "play_session_end", R"({"install": "x", "stage": 4})"),
        row("4", "social", "fb_mobile_level_achieved", "{}"),
        row("5", "play", "play_attempt", R"({"install": "", "stage": 4, "outcome": "win"})"),
        row("6", "play", "play_attempt", R"({"install": "y", "stage": 0, "outcome": "win"})"),
        row("7", "play", "play_attempt", R"({"install": "y", "stage": 2, "outcome": "draw"})"),
        row("8", "play", "play_attempt", R"({"install": "y", "stage": 2, "outcome": "win", "tap1_ms": "soon"})"),
        "INSERT INTO events VALUES('9', 'play', 'play_attempt', 't', '{not json', 'r')",
    });
    std::vector<ObservedAttempt> got;
    int skipped = -1;
    std::string error;
    ASSERT_TRUE(ReadObservedAttempts(path, got, skipped, error)) << error;
    EXPECT_EQ(skipped, 5);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].install, "x");
    EXPECT_EQ(got[0].stage, 4);
    EXPECT_FALSE(got[0].win);
    EXPECT_EQ(got[0].tapMs[0], -12.0);
    EXPECT_FALSE(got[0].tapMs[1].has_value());
    EXPECT_TRUE(got[1].win);
    EXPECT_EQ(got[1].time, "2026-01-01T00:00:02.000Z");
}

TEST_F(ObservedSourceTest, ASourceThatIsNotACollectorsFileIsRefusedSayingWhy) {
    {
        std::ofstream(dir_ + "/garbage.db") << "not a database, not even close, just words that go on and on";
    }
    std::filesystem::create_directories(dir_ + "/folder.db");
    const std::string other = Db("other.db", {"CREATE TABLE prefs(key TEXT)"});
    const std::string noColumn = Db("nocolumn.db", {"CREATE TABLE events(id TEXT, source TEXT, name TEXT)"});
    struct Case {
        std::string source, message;
    };
    const Case cases[] = {
        {dir_ + "/missing.db", "no file '" + dir_ + "/missing.db'"},
        {"", "no file ''"},
        {dir_ + "/folder.db", "'" + dir_ + "/folder.db' is not a file"},
        {dir_ + "/garbage.db", "is not a collector's database (not an SQLite file)"},
        {other, "is not a collector's database (no such table: events)"},
        {noColumn, "is not a collector's database (no such column: event)"},
        {"postgresql://collector@127.0.0.1:5432/events", "scripts/collector.py --db ADDRESS --export FILE.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<ObservedAttempt> got;
        int skipped = 0;
        std::string error;
        EXPECT_FALSE(ReadObservedAttempts(c.source, got, skipped, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Nothing was made or changed on the way.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing.db"));
    EXPECT_EQ(std::filesystem::file_size(dir_ + "/garbage.db"), 60u);
}

}  // namespace
}  // namespace ps
