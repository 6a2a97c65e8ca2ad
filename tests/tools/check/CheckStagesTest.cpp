// The stage checker on a data folder of its own: the game's assets with a handful of stage
// files, good and broken in the ways an author can break them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "support/SceneTest.h"
#include "support/StageFolder.h"
#include "tools/check/CheckStages.h"

namespace ps::test {
namespace {

class CheckStagesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        folder_ = std::make_unique<StageFolder>("check_stages");
        good_ = folder_->Good();
        ASSERT_FALSE(good_.empty());
    }
    void TearDown() override {
        folder_.reset();
        SceneTest::TearDown();
    }
    void Write(const std::string& file, const std::string& text) { folder_->Write(file, text); }
    std::string GoodWith(const std::function<void(SwDataFormat::Data4StageFile&)>& edit) const {
        return folder_->GoodWith(edit);
    }
    static const StageCheck* Find(const std::vector<StageCheck>& all, const std::string& file) {
        for (const StageCheck& c : all)
            if (c.file == file) return &c;
        return nullptr;
    }

    std::unique_ptr<StageFolder> folder_;
    std::string good_;
};

TEST_F(CheckStagesTest, EachFaultIsFoundAndNamed) {
    Write("Stage_00000001.json", good_);
    Write("Stage_00000002.json", "{\"stage\":2,");
    Write("Stage_00000003.json", GoodWith([](auto& r) { r.charModel = "Nobody"; }));
    Write("Stage_00000004.json", GoodWith([](auto& r) { r.charController = "Nobody_Controller"; }));
    Write("Stage_00000005.json", GoodWith([](auto& r) { r.trName = "Spot_Nowhere"; }));
    Write("Stage_00000006.json", GoodWith([](auto& r) { r.targetPosition = {-2.4f, -3.9f}; }));
    // Framed like the good one (the same spot under the target), just beyond the right limit:
    // the camera moves against the target by the panel's scale at its distance.
    Write("Stage_00000007.json", GoodWith([](auto& r) {
              const float k = 1.0f / 7.9f * 1.0f;  // the first stages close in to 1 m
              const float dx = 2.6f - r.targetPosition.x;
              r.targetPosition.x = 2.6f;
              r.zoomCamPos.x -= dx * k;
          }));
    // On the body, but 1 panel unit (some 13 cm at 1 m) beside the spot.
    Write("Stage_00000008.json", GoodWith([](auto& r) { r.targetPosition.x += 1.0f; }));
    Write("Stage_00000009.json", GoodWith([](auto& r) { r.trName.clear(); }));  // no pose data: valid
    // The spot kept under the target while the view moves: the camera goes against the target
    // by the panel's scale at 1 m. The face, a little above the middle in the shipped stage,
    // rises under the badge; goes off the right edge; with the circle up under the badge.
    auto moved = [this](float dx, float dy) {
        return GoodWith([dx, dy](auto& r) {
            const float k = 1.0f / 7.9f;
            r.targetPosition += Vec2(dx, dy);
            r.zoomCamPos -= Vec3(dx * k, dy * k, 0);
        });
    };
    Write("Stage_00000010.json", moved(0, 1.0f));
    Write("Stage_00000011.json", moved(0.5f, 0));
    Write("Stage_00000012.json", moved(0, 4.66f));
    // After a gap (13 to 61 missing): unreachable, and still checked as stage 62 itself, not as
    // the stage the flow's wrap after the last stage would send it to.
    Write("Stage_00000062.json", GoodWith([](auto& r) { r.trName = "Spot_Elsewhere"; }));
    Write("Stage_notanumber.json", good_);

    const std::vector<StageCheck> all = CheckAllStages();
    struct Expect {
        const char* file;
        bool passed;
        const char* says;  // a piece of the report line
    };
    const Expect cases[] = {
        {"Stage_00000001.json", true, "  ok  "},
        {"Stage_00000002.json", false, "does not parse"},
        {"Stage_00000003.json", false, "no model \"Nobody\""},
        {"Stage_00000004.json", false, "no controller \"Nobody_Controller\""},
        {"Stage_00000005.json", false, "no pose part \"Spot_Nowhere\""},
        {"Stage_00000006.json", false, "is off the body"},
        {"Stage_00000007.json", false, "outside the sweep limits"},
        {"Stage_00000008.json", false, "the pose part is hidden"},
        {"Stage_00000009.json", true, "no pose part, target"},
        {"Stage_00000010.json", false, "the face is under the top panel"},
        {"Stage_00000011.json", false, "the face is off screen"},
        {"Stage_00000012.json", false, "the sore spot is under the top panel; the circle is under the top panel"},
        {"Stage_00000013.json", false, "missing: stage 13 has no file"},
        {"Stage_00000062.json", false, "unreachable: the game plays stages 1 to 12 (no stage 13)"},
        {"Stage_00000062.json", false, "no pose part \"Spot_Elsewhere\""},
        {"Stage_notanumber.json", false, "not a stage file name"},
    };
    for (const Expect& e : cases) {
        const StageCheck* c = Find(all, e.file);
        ASSERT_NE(c, nullptr) << e.file;
        const std::string line = FormatStageCheck(*c);
        EXPECT_EQ(c->Passed(), e.passed) << line;
        EXPECT_NE(line.find(e.says), std::string::npos) << line;
    }
    EXPECT_EQ(Find(all, "Stage_00000014.json"), nullptr) << "the gap is one entry, at its first number";
    EXPECT_EQ(Find(all, "Stage_00000061.json"), nullptr);
    const StageCheck* good = Find(all, "Stage_00000001.json");
    EXPECT_TRUE(good->spotSeen);
    // The face clear of the top panel and the hint, well inside the screen.
    ASSERT_TRUE(good->faceSeen);
    EXPECT_GT(good->faceMin.x, -2.81f);
    EXPECT_LT(good->faceMax.x, 2.81f);
    EXPECT_GT(good->faceMin.y, -2.6f);
    EXPECT_LT(good->faceMax.y, 3.8f);
    EXPECT_GT(good->faceMax.y - good->faceMin.y, 1.0f) << "a face, not a point";
    EXPECT_LT(glm::distance(good->spotAim, good->target), 0.05f) << "the shipped stage frames its spot";
    EXPECT_FALSE(Find(all, "Stage_00000003.json")->baked) << "nothing to play without a model";
    EXPECT_TRUE(Find(all, "Stage_00000006.json")->inSweep);
    EXPECT_TRUE(Find(all, "Stage_00000007.json")->onBody) << "inside the body, outside the sweep";
    EXPECT_TRUE(Find(all, "Stage_00000007.json")->spotShows);
    EXPECT_TRUE(Find(all, "Stage_00000008.json")->onBody);
    EXPECT_GT(Find(all, "Stage_00000008.json")->spotGap, StageCheck::kSpotReach);
}

// A far stage number is one file, not an entry for every number before it.
TEST_F(CheckStagesTest, WalksTheFilesPresentNotEveryNumber) {
    Write("Stage_00000001.json", good_);
    Write("Stage_123456789.json", GoodWith([](auto& r) { r.stage = 123456789; }));
    const std::vector<StageCheck> all = CheckAllStages();
    std::string lines;
    for (const StageCheck& c : all) lines += FormatStageCheck(c) + "\n";
    ASSERT_EQ(all.size(), 3u) << lines;
    EXPECT_TRUE(all[0].Passed()) << lines;
    EXPECT_EQ(FormatStageCheck(all[1]).rfind("Stage_00000002.json  FAIL  missing: stage 2 has no file", 0), 0u) << lines;
    const StageCheck& far = all[2];
    EXPECT_EQ(far.file, "Stage_123456789.json");
    EXPECT_TRUE(far.baked && far.onBody) << "checked as a stage of its own all the same";
    EXPECT_FALSE(far.Passed());
    EXPECT_NE(FormatStageCheck(far).find("unreachable: the game plays stages 1 to 1 (no stage 2)"), std::string::npos)
        << lines;

    // Files 1 and 2 with nothing after them: no gap to report.
    Write("Stage_00000002.json", GoodWith([](auto& r) { r.stage = 2; }));
    std::filesystem::remove(folder_->root / "Resources" / "StageFile" / "Stage_123456789.json");
    const std::vector<StageCheck> two = CheckAllStages();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(two[0].Passed() && two[1].Passed()) << FormatStageCheck(two[1]);
}

TEST_F(CheckStagesTest, CommandExitsNonZeroUnlessEveryStagePasses) {
    ::testing::internal::CaptureStdout();
    const int rc = RunCheckStages({});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 1) << "no stage files at all";
    EXPECT_NE(out.find("Stage_00000001.json  FAIL  missing"), std::string::npos) << out.substr(0, 400);
    EXPECT_NE(out.find("check-stages: 0 of 1 stage files pass"), std::string::npos);
}

}  // namespace
}  // namespace ps::test
