// The stage loader: a good file reaches the listener within the call; a broken one logs
// one line naming the resource and the problem and reaches nobody.
#include <filesystem>
#include <fstream>
#include <string>

#include "flow/GameMgr.h"
#include "flow/StageLoader.h"
#include "platform/JsonRecord.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

namespace fs = std::filesystem;
using SwDataFormat::Data4StageFile;

// Takes the listener's place in editor mode. The type is local to this file, so the loader cannot
// name it; the method is registered under the string "FinLoadStageData", and calls counts how
// often it ran.
class EditorProbe : public Behaviour {
public:
    EditorProbe() { Expose("FinLoadStageData", &EditorProbe::FinLoadStageData); }
    void FinLoadStageData() { ++calls; }
    int calls = 0;
};

// Each test gets its own data folder on disk and a bare scene with just a GameMgr and a
// StageLoader, pointed at each other by hand because no game scene is loaded to wire them.
class StageLoaderTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep tests running in parallel processes from sharing
        // a folder, as in pinsmith_stages_4711_ByteOrderMarkIsTolerated.
        data_ = fs::path(::testing::TempDir()) / (std::string("pinsmith_stages_") + std::to_string(::getpid()) + "_" + info->name());
        // A run that died before TearDown may have left a folder of the same name, and its stage
        // files would leak into this test.
        fs::remove_all(data_);
        fs::create_directories(data_ / "Resources" / "StageFile");
        Resources::SetDataFolder(data_.string());
        SceneManager::CreateScene("T");
        gm = SceneObject::Create("GameMgr")->AddComponent<GameMgr>();
        gm->charSceneName = "NoSuchCharScene";
        loader = SceneObject::Create("StageLoader")->AddComponent<StageLoader>();
        loader->gameMgr = gm;
        gm->stageLoader = loader;
    }
    void TearDown() override {
        SceneTest::TearDown();
        fs::remove_all(data_);
    }
    // Replaces the whole stage file. Binary mode keeps the bytes exactly as given, which the byte
    // order mark and bad UTF-8 cases rely on.
    void Write(int stage, const std::string& bytes) {
        std::ofstream out(data_ / "Resources" / "StageFile" / (SwDataFormat::StageFileName(stage) + ".json"),
                          std::ios::binary);
        out << bytes;
    }
    int LoaderLines() const {
        int n = 0;
        // Comparing with 0 counts a line only when it starts with the prefix, not when it holds it
        // further on.
        for (const std::string& l : Log::Captured())
            if (l.find(" --- Stage file ") == 0) ++n;
        return n;
    }
    std::string LastLine() const { return Log::Captured().empty() ? "" : Log::Captured().back(); }

    fs::path data_;
    GameMgr* gm = nullptr;
    StageLoader* loader = nullptr;
};

TEST_F(StageLoaderTest, GoodFileReachesGameMgrWithinTheCall) {
    Data4StageFile d;
    d.SetData(7, 0, Vec2(0.75f, -1.5f));
    d.SetCharData("Kid", "Kid_Controller", 2.5f);
    Write(7, ToJson(d));
    // No frame is stepped between this call and the checks, so a loader that put the hand-over off
    // to a later frame would fail here.
    ASSERT_TRUE(loader->LoadStageData(7));
    EXPECT_EQ(LoggedCount(" --- Fin Load Stage Data"), 1);
    EXPECT_EQ(loader->data4Stage, d);
    EXPECT_EQ(gm->nowStageData, d);
    EXPECT_EQ(gm->nowTargetPos, Vec2(0.75f, -1.5f));
}

TEST_F(StageLoaderTest, EditorModeTellsTheEditorInstead) {
    auto* editor = SceneObject::Create("StageEditor")->AddComponent<EditorProbe>();
    loader->bEdit = true;
    loader->stageEditor = editor;
    Write(3, ToJson(Data4StageFile{}));
    ASSERT_TRUE(loader->LoadStageData(3));
    EXPECT_EQ(editor->calls, 1);
    EXPECT_FALSE(Logged(" --- Fin Load Stage Data"));
}

TEST_F(StageLoaderTest, UnknownKeysAreIgnoredAndMissingKeysKeepDefaults) {
    // Unknown keys sit at both levels: colour and extra in the record, w inside the vector. The
    // vector has no y, so the expected position is (1, 0).
    Write(4, "{\"stage\":4,\"colour\":\"red\",\"targetPosition\":{\"x\":1,\"w\":9},\"extra\":[1,2]}");
    ASSERT_TRUE(loader->LoadStageData(4));
    Data4StageFile want;
    want.stage = 4;
    want.targetPosition = Vec2(1, 0);
    EXPECT_EQ(loader->data4Stage, want);
}

TEST_F(StageLoaderTest, ByteOrderMarkIsTolerated) {
    // EF BB BF is the UTF-8 byte order mark. The brace can follow directly because it is no hex
    // digit and so ends the escape.
    Write(5, "\xEF\xBB\xBF{\"stage\":5}");
    ASSERT_TRUE(loader->LoadStageData(5));
    EXPECT_EQ(loader->data4Stage.stage, 5);
}

TEST_F(StageLoaderTest, BrokenFilesLogOneLineAndReachNobody) {
    struct Case {
        const char* what;
        const char* bytes;  // null: no file at all
        const char* problem;
    };
    // Each problem is matched as a part of the logged line. The number cases fail at different
    // stages: 1e999 is beyond a double (about 1.8e308) and counts as bad JSON, while 1e300 and
    // -3e39 parse as doubles but exceed a float (about 3.4e38). In 'targetList[1]' the index is
    // zero-based, so it names the 7. The last case has good fields before the bad one, which
    // catches a loader that fills its record as it reads.
    const Case cases[] = {
        {"missing", nullptr, "no such file"},
        {"not UTF-8", "{\"charModel\":\"\xFF\xFE\"}", "not valid UTF-8"},
        {"not JSON", "{\"stage\":1,", "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"an array", "[1,2,3]", "not a JSON object"},
        {"stage as text", "{\"stage\":\"one\"}", "'stage' is not an integer"},
        {"stage as fraction", "{\"stage\":1.5}", "'stage' is not an integer"},
        {"flag as number", "{\"bSickMotion\":1}", "'bSickMotion' is not a boolean"},
        {"vector as number", "{\"targetPosition\":3}", "'targetPosition'"},
        {"vector part as text", "{\"zoomCamPos\":{\"x\":\"0\",\"y\":0,\"z\":0}}", "'zoomCamPos'"},
        {"list as object", "{\"targetList\":{\"x\":1}}", "'targetList' is not an array"},
        {"list entry broken", "{\"targetList\":[{\"x\":1},7]}", "'targetList[1]'"},
        {"model as number", "{\"charModel\":5}", "'charModel' is not a string"},
        {"time as text", "{\"moveTime\":\"3\"}", "'moveTime' is not a number"},
        {"number beyond any double", "{\"okScale\":{\"x\":1e999,\"y\":1,\"z\":1}}", "not valid JSON"},
        {"number beyond a float", "{\"okScale\":{\"x\":1e300,\"y\":1,\"z\":1}}", "'okScale' is not a finite number"},
        {"time beyond a float", "{\"moveTime\":-3e39}", "'moveTime' is not a finite number"},
        {"late bad field", "{\"stage\":6,\"charModel\":\"Kid\",\"missScale\":[1,1,1]}", "'missScale'"},
    };
    // Holds values that the broken files do not, so a partial overwrite or a reset to defaults
    // shows up in the comparisons below.
    Data4StageFile previous;
    previous.SetData(Vec2(0.5f, 0.5f));
    previous.charModel = "OldMan";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count of one line is per case, so capturing starts again each time round.
        Log::StartCapture();
        // Clears the previous case's file, so that null bytes really mean a missing file. The
        // first time round there is nothing to remove, which is no error.
        fs::remove(data_ / "Resources" / "StageFile" / "Stage_00000006.json");
        if (c.bytes) Write(6, c.bytes);
        loader->data4Stage = previous;
        gm->nowStageData = previous;

        EXPECT_FALSE(loader->LoadStageData(6));
        EXPECT_EQ(LoaderLines(), 1);
        // The problem has to be in the last line captured, so the loader may log nothing after it.
        const std::string line = LastLine();
        EXPECT_NE(line.find("StageFile/Stage_00000006"), std::string::npos) << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << line;
        EXPECT_FALSE(Logged(" --- Fin Load Stage Data"));
        EXPECT_EQ(loader->data4Stage, previous);
        EXPECT_EQ(gm->nowStageData, previous);
    }
}

}  // namespace
}  // namespace ps
