// A stage an author adds is a stage of the game: saved in the editor as 61 beside the shipped
// 1 to 60, it passes check-stages, the play scene counts it, the test panel's slider offers it
// and Next from stage 60 reaches it. All in a data folder of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "aim/AimConMgr.h"
#include "flow/GameMgr.h"
#include "flow/StageLoader.h"
#include "platform/UI.h"
#include "support/SceneTest.h"
#include "tools/check/CheckStages.h"
#include "tools/editor/StageEditor.h"
#include "tools/testers/TestMgr.h"

namespace fs = std::filesystem;

namespace ps::test {
namespace {

class NewStageTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        data_ = fs::path(::testing::TempDir()) / ("pinsmith_new_stage_" + std::to_string(::getpid()));
        fs::remove_all(data_);
        const fs::path source = PINSMITH_SOURCE_ASSETS;
        fs::create_directories(data_ / "Resources");
        for (const auto& e : fs::directory_iterator(source))
            if (e.path().filename() != "Resources") fs::create_directory_symlink(e.path(), data_ / e.path().filename());
        for (const auto& e : fs::directory_iterator(source / "Resources"))
            if (e.path().filename() != "StageFile") fs::create_directory_symlink(e.path(), data_ / "Resources" / e.path().filename());
        fs::copy(source / "Resources" / "StageFile", data_ / "Resources" / "StageFile");
        Resources::SetDataFolder(data_.string());
        LaunchOptions::testers = true;  // the testers' slider is checked too
    }
    void TearDown() override {
        SceneTest::TearDown();
        std::error_code ec;
        fs::remove_all(data_, ec);
    }
    bool ClickOk(const std::string& name) {
        const bool ok = Click(name);
        EXPECT_TRUE(ok) << name;
        return ok;
    }
    static std::string Text(const std::string& name) {
        SceneObject* o = SceneObject::Find(name);
        UIText* t = o ? o->GetComponent<UIText>() : nullptr;
        return t ? t->text : "";
    }
    static GameMgr* Gm() {
        SceneObject* o = SceneObject::Find("GameMgr");
        return o ? o->GetComponent<GameMgr>() : nullptr;
    }

    fs::path data_;
};

TEST_F(NewStageTest, AStageSavedAs61PassesCheckStagesAndNextFrom60ReachesIt) {
    ASSERT_EQ(StageLoader::CountStageFiles(), 60);

    // The editor: a new stage number, a patient, a part with its three poses, the target on the
    // spot as the zoom view shows it, Save.
    ASSERT_NE(SceneManager::LoadScene("StageEditor"), nullptr);
    Step();
    StageEditor* ed = SceneObject::Find("StageEditor")->GetComponent<StageEditor>();
    EXPECT_EQ(ed->iStage, 61) << "a fresh editor starts on the first stage without a file";
    EXPECT_EQ(Text("txtStageRange"), "Stage 61 is new and comes after 60: the game plays stages 1-60");
    ClickOk("MakeCharacter");
    for (int i = 0; i < 20 && Text("txtPart") != "Spot_Belly"; ++i) ClickOk("PartNext");
    ASSERT_EQ(Text("txtPart"), "Spot_Belly");
    for (int i = 0; i < 6; ++i) ClickOk("ScaleUp");
    ClickOk("ReadySick");
    for (int i = 0; i < 6; ++i) ClickOk("ScaleDown");
    ClickOk("ReadyGood");
    ClickOk("ReadyMiss");
    ClickOk("ShowSick");
    ClickOk("CamToggle");
    ClickOk("Ready");
    const Vec3 seen = ed->zoomCam->WorldToScreenPoint(ed->trSickObjet->Position());
    Input::PressPointer({seen.x, seen.y});
    Step();
    Input::ReleasePointer({seen.x, seen.y});
    Step();
    ClickOk("Save");
    ASSERT_EQ(ed->txtMsg->text, "Save Stage:61");

    // check-stages: stage 61 is checked as itself and passes.
    const std::vector<StageCheck> checks = CheckAllStages();
    const StageCheck* added = nullptr;
    for (const StageCheck& c : checks)
        if (c.file == "Stage_00000061.json") added = &c;
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->Passed()) << FormatStageCheck(*added);
    EXPECT_EQ(added->model, "ChubbyMan");

    // The game, from stage 60: Next after its result sets up stage 61 from its own file.
    Engine::Reset();
    Log::StartCapture();
    Prefs::SetInt("stage", 60);
    ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
    GameMgr* gm = Gm();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->maxStage, 61);
    AimConMgr* aim = gm->aimConMgr.Get();
    ASSERT_TRUE(RunUntil([&] { return aim->bMoveLine; }, 40.0));
    EXPECT_EQ(gm->nowStage, 60);
    for (int tap = 0; tap < 3; ++tap) {
        Tap();
        RunFor(0.4);
    }
    ASSERT_TRUE(RunUntil([&] { return gm->goPanBtn->ActiveInHierarchy(); }, 60.0));
    ASSERT_TRUE(Click("Next"));
    ASSERT_TRUE(RunUntil([&] { return gm->stageLoader->data4Stage.stage == 61; }, 10.0));
    EXPECT_EQ(gm->nowStage, 61);
    EXPECT_EQ(gm->txtLevel->text, "61");
    EXPECT_EQ(gm->nowStageData.charModel, "ChubbyMan");
    ASSERT_TRUE(RunUntil([&] { return aim->bMoveLine; }, 40.0)) << "stage 61 plays up to the aim";

    // The testers' slider follows the files.
    TestMgr* tm = SceneObject::Find("TestMgr")->GetComponent<TestMgr>();
    tm->OpenPanel4Test();
    EXPECT_EQ(tm->sldStageNum->maxValue, 61.0f);
}

}  // namespace
}  // namespace ps::test
