// Every button and toggle of the play scene and the stage editor clicks once through
// SoundMgr, so the user's sound switch silences it; the music and vibration toggles are heard
// in the music and felt in the vibration instead, with no click.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/UI.h"
#include "support/SceneTest.h"

namespace fs = std::filesystem;

namespace ps {
namespace {

struct Pressable {
    std::string name;
    UISelectable* ui = nullptr;
};

// Buttons and toggles of every loaded scene, hidden ones too (the result and settings panels).
std::vector<Pressable> AllPressables() {
    std::vector<Pressable> out;
    for (Scene* s : SceneManager::Loaded())
        for (Transform* root : s->Roots()) {
            for (UIButton* b : root->gameObject()->GetComponentsInChildren<UIButton>(true))
                out.push_back({b->gameObject()->name, b});
            for (UIToggle* t : root->gameObject()->GetComponentsInChildren<UIToggle>(true))
                out.push_back({t->gameObject()->name, t});
        }
    return out;
}

std::vector<AudioEvent> Clicks() {
    std::vector<AudioEvent> out;
    for (const AudioEvent& e : AudioSource::Recorded())
        if (e.source == "SoundMgr" && e.kind == AudioEvent::Kind::OneShot && e.clip == "click") out.push_back(e);
    return out;
}

class ButtonClickTest : public test::SceneTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The editor's Save and Load must not touch the shipped stages: a data folder of its own.
        data = fs::path(::testing::TempDir()) / ("pinsmith_clicks_" + std::to_string(::getpid()) + (GetParam() ? "_on" : "_off"));
        fs::remove_all(data);
        fs::create_directories(data / "Resources");
        const fs::path source = PINSMITH_SOURCE_ASSETS;
        for (const char* d : {"Models", "Controllers", "Sounds"})
            if (fs::exists(source / d)) fs::create_directory_symlink(source / d, data / d);
        fs::create_directory_symlink(source / "Resources" / "XML", data / "Resources" / "XML");
        fs::create_directories(data / "Resources" / "StageFile");
        fs::copy_file(source / "Resources" / "StageFile" / "Stage_00000001.json",
                      data / "Resources" / "StageFile" / "Stage_00000001.json");
        Resources::SetDataFolder(data.string());
        Prefs::SetInt("sound", GetParam() ? 1 : 0);
        LaunchOptions::testers = true;  // the testers' buttons click like the others
    }
    void TearDown() override {
        SceneTest::TearDown();
        std::error_code ec;
        fs::remove_all(data, ec);
    }

    // Presses each one in turn; every press gives one "--Click" and one click at the switch's
    // volume, except the music and vibration toggles, which give none.
    void PressEveryOne(const std::vector<std::string>& mustInclude) {
        const std::vector<std::string> silent = {"TglBgm", "TglHaptic"};
        const std::vector<Pressable> all = AllPressables();
        for (const std::string& name : mustInclude) {
            bool found = false;
            for (const Pressable& p : all) found = found || p.name == name;
            EXPECT_TRUE(found) << name;
        }
        const float volume = GetParam() ? 1.0f : 0.0f;
        for (const Pressable& p : all) {
            AudioSource::ClearRecord();
            const int before = LoggedCount("--Click");
            p.ui->OnPointerClick({0, 0});
            if (std::find(silent.begin(), silent.end(), p.name) != silent.end()) {
                EXPECT_EQ(LoggedCount("--Click"), before) << p.name;
                EXPECT_TRUE(Clicks().empty()) << p.name;
                continue;
            }
            EXPECT_EQ(LoggedCount("--Click"), before + 1) << p.name;
            const std::vector<AudioEvent> clicks = Clicks();
            ASSERT_EQ(clicks.size(), 1u) << p.name;
            // The sound toggle's own click follows the value it has just set.
            const bool soundToggle = p.name == "TglSound";
            EXPECT_EQ(clicks[0].volume, soundToggle ? 1.0f - volume : volume) << p.name;
            if (soundToggle) p.ui->OnPointerClick({0, 0});  // back to the parameter's switch
        }
    }

    fs::path data;
};

TEST_P(ButtonClickTest, EveryPlaySceneButtonClicksThroughTheSoundSwitch) {
    SceneManager::LoadScene("GamePlay");
    RunFor(0.5);
    PressEveryOne({"Next", "Retry", "Skip", "BtnSettings", "TglHaptic", "TglSound", "TglBgm", "BtnCloseSettings", "BtnTest",
                   "BtnSkipToStage", "BtnCloseTest", "BtnFbLogin", "BtnFbLogout", "BtnAfPurchase", "BtnAfDeviceId"});
}

TEST_P(ButtonClickTest, EveryStageEditorButtonClicksThroughTheSoundSwitch) {
    SceneManager::LoadScene("StageEditor");
    RunFor(0.1);
    PressEveryOne({"StageUp", "Load", "MakeCharacter", "Ready", "CamToggle", "Save", "ReadyGood", "SickMotion"});
}

INSTANTIATE_TEST_SUITE_P(SoundSwitch, ButtonClickTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "SoundOn" : "SoundOff"; });

}  // namespace
}  // namespace ps
