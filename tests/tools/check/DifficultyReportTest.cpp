// The difficulty report: its windows are where the real game takes a tap as inside the target,
// its tiers follow the tuning, its flags fire on a short window and on a much easier stage
// within a tier only, and it writes a table and a chart.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "aim/AimConMgr.h"
#include "flow/GameMgr.h"
#include "platform/LaunchOptions.h"
#include "support/SceneTest.h"
#include "support/StageFolder.h"
#include "tools/check/CheckStages.h"
#include "tools/check/DifficultyReport.h"
#include "flow/GameLaunch.h"

namespace ps::test {
namespace {

const StageDifficulty* Find(const std::vector<StageDifficulty>& all, int stage) {
    for (const StageDifficulty& d : all)
        if (d.stage == stage) return &d;
    return nullptr;
}

class DifficultyReportTest : public SceneTest {
protected:
    void TearDown() override {
        GameLaunch::startStage = 0;
        SceneTest::TearDown();
    }

    // Plays stage `n` up to the ready aim, then taps: the first tap, a second one
    // `vSeconds` of sweep later and a third `hSeconds` later. True when the point was inside.
    bool PlayTaps(int n, double vSeconds, double hSeconds) {
        Engine::Reset();
        Log::StartCapture();
        GameLaunch::startStage = n;
        EXPECT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
        GameMgr* gm = FindGameMgr();
        if (!gm) return false;
        Ref<AimConMgr> aim = gm->aimConMgr;
        EXPECT_TRUE(RunUntil([&] { return aim && aim->bMoveLine; }, 40)) << "stage " << n;
        // A line starts moving in the frame after its tap; a tap reads it before that frame's
        // step, so a tap k frames after the one that started it sees k frames of sweep.
        Tap();
        RunFor(vSeconds);
        Tap();
        RunFor(hSeconds);
        Tap();
        EXPECT_EQ(aim->nowLState, LineState::FinAim);
        return Logged(" overap point");
    }
};

TEST_F(DifficultyReportTest, WindowsAreWhereTheGameTakesTheTapAsInside) {
    const std::vector<StageDifficulty> all = MeasureDifficulty();
    constexpr double kFrame = 1.0 / 60.0;
    struct Case {
        int stage;
        int pass;  // the vertical line's pass the second tap aims for
    };
    for (const Case c : {Case{1, 0}, Case{45, 1}}) {
        const StageDifficulty* d = Find(all, c.stage);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->parsed) << d->problem;
        const TapWindow& v = d->v[c.pass];
        const TapWindow& h = d->h[0];
        ASSERT_TRUE(v.reached && h.reached);
        ASSERT_GT(d->WindowMs(), 3 * kFrame * 1000) << "the case needs room for whole frames";
        const double vMid = (v.fromMs + v.toMs) / 2000.0, hMid = (h.fromMs + h.toMs) / 2000.0;
        // Frame times nearest the windows' middles, and whole frames just outside each.
        const double vIn = std::round(vMid / kFrame) * kFrame, hIn = std::round(hMid / kFrame) * kFrame;
        const double vOut = std::floor(v.fromMs / 1000.0 / kFrame) * kFrame;
        const double hOut = std::ceil(h.toMs / 1000.0 / kFrame) * kFrame;
        EXPECT_TRUE(PlayTaps(c.stage, vIn, hIn)) << "stage " << c.stage << " in the middle of both windows";
        EXPECT_FALSE(PlayTaps(c.stage, vOut, hIn)) << "stage " << c.stage << " first tap just before its window";
        EXPECT_FALSE(PlayTaps(c.stage, vIn, hOut)) << "stage " << c.stage << " second tap just after its window";
    }
}

TEST_F(DifficultyReportTest, ShippedStagesMeasureEveryPassAndFollowTheTuning) {
    TierBounds tiers;
    const std::vector<StageDifficulty> all = MeasureDifficulty(&tiers);
    ASSERT_EQ(all.size(), 60u);
    // The tuning changes its rule after stage 20 (the circle), 30 and 40 (the sweep floors) and
    // 50 (the circle's floor).
    EXPECT_EQ(tiers.first, (std::vector<int>{1, 21, 31, 41, 51}));
    for (const StageDifficulty& d : all) {
        ASSERT_TRUE(d.parsed) << d.file << ": " << d.problem;
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(d.v[k].reached && d.h[k].reached) << d.file;
            // The back pass mirrors the out pass: same length, the other side of the turn.
            EXPECT_NEAR(d.v[k].Ms(), d.v[0].Ms(), 0.01) << d.file;
            EXPECT_NEAR(d.h[k].Ms(), d.h[0].Ms(), 0.01) << d.file;
            EXPECT_GE(d.v[k].fromMs, d.sweepV * 1000.0 * k) << d.file;
            EXPECT_LE(d.v[k].toMs, d.sweepV * 1000.0 * (k + 1)) << d.file;
        }
    }
    const StageDifficulty& first = all.front();
    EXPECT_FLOAT_EQ(first.sweepV, 2.95f);
    EXPECT_FLOAT_EQ(first.sweepH, 3.95f);
    EXPECT_FLOAT_EQ(first.circleScale, 1.95f);
    EXPECT_GT(first.WindowMs(), all.back().WindowMs() * 2) << "later stages are harder";
}

TEST_F(DifficultyReportTest, FlagsShortWindowsAndMuchEasierStagesWithinATier) {
    StageFolder folder("difficulty_report");
    auto at = [&](Vec2 target) { return folder.GoodWith([&](auto& r) { r.targetPosition = target; }); };
    // The lines run fastest mid-sweep and slow down towards their limits.
    const Vec2 centre(0, 0), nearLimits(2.3f, 3.7f);
    folder.Write("Stage_00000005.json", at(centre));
    folder.Write("Stage_00000006.json", at(nearLimits));  // same tier: much easier
    folder.Write("Stage_00000020.json", at(centre));
    folder.Write("Stage_00000021.json", at(nearLimits));  // a new tier begins: not compared
    folder.Write("Stage_00000040.json", at(centre));      // fast and small: a short window
    folder.Write("Stage_00000041.json", "{\"stage\":41,");

    const std::vector<StageDifficulty> all = MeasureDifficulty();
    ASSERT_EQ(all.size(), 6u);
    struct Expect {
        int stage;
        bool shortWindow;
        int easierThan;
    };
    for (const Expect e : {Expect{5, false, 0}, Expect{6, false, 5}, Expect{20, false, 0}, Expect{21, false, 0},
                           Expect{40, true, 0}}) {
        const StageDifficulty* d = Find(all, e.stage);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->tooShort, e.shortWindow) << e.stage << ": " << d->WindowMs() << " ms";
        EXPECT_EQ(d->easierThan, e.easierThan) << e.stage;
    }
    EXPECT_GT(Find(all, 21)->WindowMs(), Find(all, 20)->WindowMs() * StageDifficulty::kMuchEasierRatio);
    const StageDifficulty* broken = Find(all, 41);
    EXPECT_FALSE(broken->parsed);
    EXPECT_TRUE(broken->Flagged());

    const std::string csv = DifficultyCsv(all);
    std::istringstream lines(csv);
    std::string header, row;
    std::getline(lines, header);
    EXPECT_EQ(header.rfind("stage,patient,spot,", 0), 0u) << header;
    const auto columns = std::count(header.begin(), header.end(), ',');
    int rows = 0;
    while (std::getline(lines, row)) {
        ++rows;
        if (row.rfind("41,", 0) == 0) continue;  // its problem text is quoted, commas and all
        EXPECT_EQ(std::count(row.begin(), row.end(), ','), columns) << row;
    }
    EXPECT_EQ(rows, 6);
    EXPECT_NE(csv.find("6,ChubbyMan,Spot_Belly,2.30,3.70,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("times the window of stage 5"), std::string::npos);
    EXPECT_NE(csv.find("is below 80 ms"), std::string::npos);
    EXPECT_NE(csv.find("41,,,"), std::string::npos);
}

// A far stage number is measured as one file and flagged; the tiers and the chart keep to the
// stages the game plays.
TEST_F(DifficultyReportTest, WalksTheFilesPresentNotEveryNumber) {
    StageFolder folder("difficulty_far");
    folder.Write("Stage_00000001.json", folder.Good());
    folder.Write("Stage_123456789.json", folder.Good());
    TierBounds tiers;
    const std::vector<StageDifficulty> all = MeasureDifficulty(&tiers);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_FALSE(all[0].Flagged()) << DifficultyCsv(all);
    const StageDifficulty& far = all[1];
    EXPECT_EQ(far.stage, 123456789);
    EXPECT_TRUE(far.parsed);
    EXPECT_TRUE(far.v[0].reached && far.h[0].reached);
    EXPECT_TRUE(far.Flagged());
    EXPECT_EQ(tiers.first, (std::vector<int>{1, 21, 31, 41, 51}));
    EXPECT_EQ(far.tier, 5);
    const std::string csv = DifficultyCsv(all);
    EXPECT_NE(csv.find("123456789,ChubbyMan,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("unreachable: the game plays stages 1 to 1 (no stage 2)"), std::string::npos) << csv;
    const std::string png = ::testing::TempDir() + "pinsmith_difficulty_far_" + std::to_string(::getpid()) + ".png";
    EXPECT_TRUE(DrawDifficultyChart(all, tiers, png));
    std::remove(png.c_str());
}

TEST_F(DifficultyReportTest, CommandWritesTableAndChart) {
    const std::string png = ::testing::TempDir() + "pinsmith_difficulty_" + std::to_string(::getpid()) + ".png";
    std::remove(png.c_str());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int rc = RunDifficultyReport({"--out", png});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 61) << "a header and one row per shipped stage";
    EXPECT_NE(err.find("60 stages"), std::string::npos) << err;
    std::ifstream in(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    std::remove(png.c_str());

    struct Bad {
        std::vector<std::string> args;
        const char* says;
    };
    for (const Bad& b : {Bad{{"--out"}, "needs a file name"}, Bad{{"--wide"}, "unknown argument '--wide'"}}) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RunDifficultyReport(b.args), 2);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(b.says), std::string::npos) << b.says;
    }
}

}  // namespace
}  // namespace ps::test
