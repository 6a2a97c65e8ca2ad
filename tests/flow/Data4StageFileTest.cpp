// The stage record: JSON text, round trip, naming, setters and the shipped stage files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flow/Data4StageFile.h"
#include "flow/StageLoader.h"
#include "platform/JsonRecord.h"
#include "platform/Resources.h"

namespace ps {
namespace {

using SwDataFormat::Data4StageFile;

// Every field away from its default, with floats that need care to read back.
Data4StageFile FullRecord() {
    Data4StageFile d;
    d.SetData(42, 7, Vec2(-1.25f, 0.1f));
    d.bSickMotion = true;
    d.zoomCamPos = Vec3(0.3f, 1.7f, -2.05f);
    d.SetCharData("TallWoman", "TallWoman_Controller", 3.3333333f);
    // A very small and a fairly large value: both must come back as the same float, whichever
    // notation the writer uses.
    d.SetTargetData({Vec2(0.5f, -0.5f), Vec2(1e-7f, 123456.78f)});
    // The quotes in the name make the writer escape them and the reader undo it.
    d.SetOkData("Spot_Neck \"quoted\"", Vec3(0.01f, 0.02f, 0.03f), Vec3(10, 20, 30), Vec3(1, 1, 1));
    d.SetSickData(Vec3(-0.1f, 0.2f, -0.3f), Vec3(0, 0, -12.5f), Vec3(1.3f, 1.3f, 1.3f));
    d.SetMissData(Vec3(0.4f, 0.5f, 0.6f), Vec3(0, 0, 17.25f), Vec3(1.6f, 1.6f, 1.6f));
    return d;
}

// All nineteen keys in the order the writer must put them out; a new field in the record needs its
// place here too.
const char* const kKeyOrder[] = {"stage",   "pathNumber", "targetPosition", "bSickMotion", "zoomCamPos",
                                 "charModel", "charController", "moveTime", "targetList", "trName",
                                 "okPos",   "okRot",      "okScale",        "sickPos",     "sickRot",
                                 "sickScale", "missPos",  "missRot",        "missScale"};

TEST(Data4StageFileTest, RoundTripKeepsAllNineteenFields) {
    const Data4StageFile written = FullRecord();
    const std::string text = ToJson(written);
    Data4StageFile read;
    std::string err;
    ASSERT_TRUE(FromJson(text, read, &err)) << err;
    EXPECT_EQ(read, written);
    // A record never touched round-trips too: empty strings and list, zeros.
    Data4StageFile fresh, back = FullRecord();
    // `back` starts with every field filled, so a field the reader skipped would keep its old
    // value and fail the comparison.
    ASSERT_TRUE(FromJson(ToJson(fresh), back, &err)) << err;
    EXPECT_EQ(back, fresh);
}

TEST(Data4StageFileTest, TextIsCompactWithKeysInRecordOrder) {
    const std::string text = ToJson(FullRecord());
    EXPECT_EQ(text.find_first_of("\n\r\t"), std::string::npos);
    // These three bytes are the UTF-8 byte order mark, which the text must not start with.
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    // Ten characters reach as far as the first digit of stage 42, which also shows that no space
    // follows the brace or the colon.
    EXPECT_EQ(text.substr(0, 10), "{\"stage\":4");
    // The first key stands at index 1, just after the brace, so starting from 0 lets it pass the
    // "greater than" check.
    size_t last = 0;
    for (const char* key : kKeyOrder) {
        // The quotes and colon are part of the search, so "stage" cannot match inside a longer key
        // or a value.
        const size_t at = text.find("\"" + std::string(key) + "\":");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key << " out of order";
        last = at;
    }
    // 0.1f must be written as 0.1, not with the extra digits it shows when widened to double.
    EXPECT_NE(text.find("\"targetPosition\":{\"x\":-1.25,\"y\":0.1}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"bSickMotion\":true"), std::string::npos);
    EXPECT_NE(text.find("\"trName\":\"Spot_Neck \\\"quoted\\\"\""), std::string::npos);
}

TEST(Data4StageFileTest, NamesUseAtLeastEightDigits) {
    struct Case {
        int stage;
        const char* name;
    };
    // The number is padded to eight digits but never cut: 123456789 keeps all nine. A minus sign
    // does not count as a digit, so -5 gives "-00000005".
    for (const Case& c : {Case{1, "Stage_00000001"}, Case{7, "Stage_00000007"}, Case{42, "Stage_00000042"},
                          Case{12345678, "Stage_12345678"}, Case{123456789, "Stage_123456789"},
                          Case{0, "Stage_00000000"}, Case{-5, "Stage_-00000005"}}) {
        EXPECT_EQ(SwDataFormat::StageFileName(c.stage), c.name);
        EXPECT_EQ(SwDataFormat::StageResourcePath(c.stage), std::string("StageFile/") + c.name);
    }
}

TEST(Data4StageFileTest, SettersFillOnlyTheirFields) {
    Data4StageFile d;
    d.SetData(9, Vec2(1, 2), true, Vec3(3, 4, 5), 77);
    Data4StageFile want;
    want.stage = 9;
    want.targetPosition = Vec2(1, 2);
    want.bSickMotion = true;
    want.zoomCamPos = Vec3(3, 4, 5);
    EXPECT_EQ(d, want);  // ichar is not recorded, pathNumber untouched

    // This overload changes the target position alone; the stage, motion flag and camera position
    // from the call above must survive.
    d.SetData(Vec2(-1, -2));
    want.targetPosition = Vec2(-1, -2);
    EXPECT_EQ(d, want);
}

TEST(Data4StageFileTest, TargetListIsTheRecordsOwnCopy) {
    std::vector<Vec2> points{{1, 1}, {2, 2}, {3, 3}};
    Data4StageFile d;
    d.SetTargetData(points);
    // Changing an element and growing the vector would both show up in the record if it shared
    // storage with the caller.
    points[0] = Vec2(9, 9);
    points.push_back(Vec2(4, 4));
    EXPECT_EQ(d.targetList, (std::vector<Vec2>{{1, 1}, {2, 2}, {3, 3}}));
}

// The shipped files: every one reads, is spelled exactly as the game's own writer spells it,
// names a model that exists and keeps its target on the aim panel.
TEST(Data4StageFileTest, ShippedStageFilesReadAndMatchTheWriter) {
    namespace fs = std::filesystem;
    Resources::SetDataFolder(PINSMITH_SOURCE_ASSETS);
    const fs::path dir = fs::path(PINSMITH_SOURCE_ASSETS) / "Resources" / "StageFile";
    std::set<std::string> models;
    for (const auto& e : fs::directory_iterator(fs::path(PINSMITH_SOURCE_ASSETS) / "Models"))
        if (e.path().extension() == ".gltf") models.insert(e.path().stem().string());

    int count = 0;
    for (int stage = 1;; ++stage) {
        const fs::path file = dir / (SwDataFormat::StageFileName(stage) + ".json");
        // Stages are numbered without gaps, so the first missing file ends the loop; files after a
        // gap are not looked at.
        if (!fs::exists(file)) break;
        ++count;
        // Binary mode keeps line endings as stored, because the text is compared byte for byte
        // below.
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        Data4StageFile d;
        std::string problem;
        ASSERT_TRUE(StageLoader::ReadStageFile(stage, d, &problem)) << file << ": " << problem;
        // Reading a file and writing it again must give the same bytes, so a file with added
        // spaces, reordered keys or differently spelled numbers fails even if its values are
        // right.
        EXPECT_EQ(ToJson(d), ss.str()) << file;
        EXPECT_EQ(d.stage, stage);
        EXPECT_TRUE(models.count(d.charModel)) << file << " names " << d.charModel;
        EXPECT_EQ(d.charController, d.charModel + "_Controller");
        // rfind with position 0 can only match at the start, so this is a prefix check.
        EXPECT_EQ(d.trName.rfind("Spot_", 0), 0u) << file;
        // The UI camera's half-height is 5 and the screen 9:16: keep well inside it.
        EXPECT_LE(std::abs(d.targetPosition.x), 2.0f) << file;
        // At 9:16 the half-width is 5 * 9 / 16 = 2.8125, so the limits of 2.0 and 3.5 leave a
        // margin of about 0.8 at the sides and 1.5 at top and bottom.
        EXPECT_LE(std::abs(d.targetPosition.y), 3.5f) << file;
    }
    // Without a minimum, a wrong folder would end the loop at stage 1 and the test would pass
    // without reading anything.
    EXPECT_GE(count, 50);
}

}  // namespace
}  // namespace ps
