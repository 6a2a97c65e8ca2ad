// Feedback inside the real play scene: music at the flow's first frame, the settings panel
// changing the recorded volumes, and the switches surviving a restart.
#include <string>
#include <vector>
#include <unistd.h>

#include "aim/AimConMgr.h"
#include "feedback/FeedbackFixture.h"

namespace ps {
namespace {

using Kind = AudioEvent::Kind;

class PlaySceneFeedbackTest : public test::FeedbackTest {
protected:
    void LoadPlay() {
        SceneManager::LoadScene("GamePlay");
        RunFor(0.5);
    }
    static MusicMgr& Music() { return *MusicMgr::Peek(); }
    static SoundMgr& Sound() { return *SoundMgr::Peek(); }
};

TEST_F(PlaySceneFeedbackTest, MusicStartsAndTheSwitchesPersistAcrossARestart) {
    LoadPlay();
    ASSERT_NE(FxMgr::Peek(), nullptr);
    ASSERT_NE(SettingsData::Peek(), nullptr);
    ASSERT_TRUE(Music().myAs->IsPlaying());
    EXPECT_EQ(Music().myAs->clip->name, "bgm_01");
    EXPECT_EQ(Music().myAs->Volume(), 1.0f);
    EXPECT_EQ(Sound().myAs->Volume(), 1.0f);

    ASSERT_TRUE(Click("BtnSettings"));
    ASSERT_TRUE(Click("TglBgm"));
    ASSERT_TRUE(Click("TglSound"));
    ASSERT_TRUE(Click("BtnCloseSettings"));
    EXPECT_EQ(Music().myAs->Volume(), 0.0f);
    EXPECT_EQ(Sound().myAs->Volume(), 0.0f);
    EXPECT_TRUE(Music().myAs->IsPlaying());  // on, silently

    Engine::Reset();
    Prefs::Close();
    ASSERT_TRUE(Prefs::Open(PrefsPath()));
    AudioSource::ClearRecord();
    LoadPlay();
    ASSERT_TRUE(Music().myAs->IsPlaying());
    EXPECT_EQ(Events("MusicMgr", Kind::Play).front().volume, 0.0f);  // the restart's track starts silent
    EXPECT_EQ(Music().myAs->Volume(), 0.0f);
    EXPECT_EQ(Sound().myAs->Volume(), 0.0f);
    EXPECT_TRUE(SettingsData::Peek()->bOnHaptic);
}

TEST_F(PlaySceneFeedbackTest, ShippedSoundsAreFoundAndMissingOnesLogOneLineEach) {
    LoadPlay();
    for (const std::string& line : Log::Captured()) EXPECT_EQ(line.find("Audio clip not found"), std::string::npos) << line;
    EXPECT_NE(Sound().acClick01, nullptr);
    EXPECT_NE(Sound().acWin, nullptr);
    EXPECT_NE(Sound().acMiss, nullptr);
    EXPECT_NE(Music().acBg02, nullptr);

    // A data folder without sounds: the scene still builds and every clip is reported once.
    Engine::Reset();
    Log::StartCapture();
    Resources::SetDataFolder(::testing::TempDir() + "pinsmith_no_sounds_" + std::to_string(::getpid()));
    Load();
    for (const char* clip : {"click", "win", "miss", "bgm_01", "bgm_02"})
        EXPECT_EQ(LoggedCount(std::string("Audio clip not found: Sounds/") + clip + ".wav"), 1) << clip;
    ASSERT_NE(parts.soundMgr, nullptr);
    parts.soundMgr->CallSfx_Win();  // nothing to play, nothing breaks
    parts.musicMgr->CallBgm_01();
    EXPECT_FALSE(parts.musicMgr->myAs->IsPlaying());
}

TEST_F(PlaySceneFeedbackTest, AimIgnoresTapsWhileThePanelIsOpenAndHalfASecondAfter) {
    LoadPlay();
    AimConMgr* aim = nullptr;
    for (SceneObject* o : SceneManager::GetSceneByName("GamePlay")->AllObjects())
        if (auto* a = o->GetComponent<AimConMgr>()) aim = a;
    ASSERT_NE(aim, nullptr);
    aim->ReadyMoveLine();
    ASSERT_TRUE(aim->bMoveLine);

    // Clear of every button (this stage has no patient, so its result panel is up).
    const Vec2 away(60, 1000);
    ASSERT_TRUE(Click("BtnSettings"));  // the opening tap itself is not an aim tap
    Tap(away);
    ASSERT_TRUE(Click("BtnCloseSettings"));
    RunFor(0.4);
    Tap(away);
    EXPECT_EQ(aim->nowLState, LineState::None);
    RunFor(0.15);
    Tap(away);
    EXPECT_EQ(aim->nowLState, LineState::ToRight);
}

}  // namespace
}  // namespace ps
