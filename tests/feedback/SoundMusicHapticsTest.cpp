// Sound effects, music and haptics following the user's switches.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "feedback/FeedbackFixture.h"
#include "feedback/HapticGate.h"
#include "platform/Haptics.h"

namespace ps {
namespace {

using test::FeedbackTest;
using Kind = AudioEvent::Kind;

// Drives the sound and music managers, the settings panel and the haptic gate, then compares what
// they played with the state of the user's switches. Except for the last test, which builds a
// small scene by hand, each test goes through Load() and acts on the objects in `parts`. Results
// are read from the sources' volumes, from the AudioSource and Haptics records and from captured
// log lines. Those records are shared static state, so a test clears them where only later events
// should count. Stored switches must be written before Load(), because they shape the first
// volumes.
class SoundMusicHapticsTest : public FeedbackTest {};

TEST_F(SoundMusicHapticsTest, VolumesFollowTheStoredSwitchesAfterTheFirstFrame) {
    struct Case {
        const char* what;
        int sound, bgm;  // -1: nothing stored
        float sfxVolume, bgmVolume;
    };
    // Sound and music have separate keys: the row {0, 1} must give volumes 0 and 1, so mixing up
    // the two keys would fail the third and fourth rows.
    const Case cases[] = {
        {"first run", -1, -1, 1.0f, 1.0f},
        {"both off", 0, 0, 0.0f, 0.0f},
        {"sound off only", 0, 1, 0.0f, 1.0f},
        {"music off only", 1, 0, 1.0f, 0.0f},
        {"a stored 2 is off", 2, 2, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        // An empty store keeps the first-run row true wherever it stands in the table.
        Prefs::DeleteAll();
        // A -1 leaves the key out of the store rather than storing -1; the first row shows that an
        // absent key counts as on.
        if (c.sound >= 0) Prefs::SetInt("sound", c.sound);
        if (c.bgm >= 0) Prefs::SetInt("bgm", c.bgm);
        Load();
        EXPECT_EQ(SfxVolume(), c.sfxVolume) << c.what;
        EXPECT_EQ(BgmVolume(), c.bgmVolume) << c.what;
    }
}

TEST_F(SoundMusicHapticsTest, EffectsPlayAsOneShotsAtTheSourceVolume) {
    Load();
    SoundMgr& sm = *parts.soundMgr;
    const auto tap = FakeClip("tap"), hit = FakeClip("hit");
    sm.CallSfx(tap);
    sm.CallSfx(hit);  // overlaps the first
    EXPECT_EQ(sm.myAs->clip, nullptr);  // one-shots never take the source's clip
    parts.settingsMgr->acClick = FakeClip("click");
    // The new volume is in force before the switch's click plays, so this click is recorded at 0
    // and the one after switching back on at 1.
    parts.settingsMgr->OnChangeSound(false);
    sm.CallSfx(tap);
    parts.settingsMgr->OnChangeSound(true);
    // Switched off, effects still play, at volume 0; the switch's own click is silent only when off.
    std::vector<std::pair<std::string, float>> shots;
    // The filter is by source name, so finding "click" in this list also shows that the settings
    // panel plays its click through the SoundMgr source.
    for (const AudioEvent& e : Events("SoundMgr", Kind::OneShot)) shots.emplace_back(e.clip, e.volume);
    EXPECT_EQ(shots, (std::vector<std::pair<std::string, float>>{
                         {"tap", 1.0f}, {"hit", 1.0f}, {"click", 0.0f}, {"tap", 0.0f}, {"click", 1.0f}}));
}

TEST_F(SoundMusicHapticsTest, MusicPlaysOnSilentlyAndComesBackWithoutRestarting) {
    Prefs::SetInt("bgm", 0);
    Load();
    MusicMgr& mm = *parts.musicMgr;
    mm.acBg01 = FakeClip("bgm_01");
    mm.CallBgm_01();
    // An ASSERT, because back() on the next line needs at least one recorded Play event.
    ASSERT_TRUE(mm.myAs->IsPlaying());
    EXPECT_EQ(Events("MusicMgr", Kind::Play).back().volume, 0.0f);  // started while off: silent
    RunFor(3.0);
    // Drops the Play event from CallBgm_01, so the two empty checks at the end cover only what the
    // switches did.
    AudioSource::ClearRecord();
    parts.settingsMgr->OnChangeMusic(true);
    EXPECT_EQ(BgmVolume(), 1.0f);
    parts.settingsMgr->OnChangeMusic(false);
    EXPECT_EQ(BgmVolume(), 0.0f);
    EXPECT_TRUE(mm.myAs->IsPlaying());
    EXPECT_TRUE(Events("MusicMgr", Kind::Play).empty());
    EXPECT_TRUE(Events("MusicMgr", Kind::Stop).empty());
}

TEST_F(SoundMusicHapticsTest, CallBgmRestartsTheTrackThatPlays) {
    Load();
    MusicMgr& mm = *parts.musicMgr;
    mm.acBg01 = FakeClip("bgm_01");
    mm.acBg02 = FakeClip("bgm_02");
    mm.CallBgm_01();
    RunFor(1.0);
    mm.CallBgm_01();
    mm.CallBgm_02();
    std::vector<std::string> seen;
    // Other event kinds are left out; only the order of starts and stops matters here.
    for (const AudioEvent& e : Events("MusicMgr"))
        if (e.kind == Kind::Play || e.kind == Kind::Stop) seen.push_back((e.kind == Kind::Play ? "play " : "stop ") + e.clip);
    // The first call has nothing to stop. The second stops and restarts the same track, and the
    // third changes tracks. The last stop still names bgm_01, so the old track ends before the
    // source holds the new clip.
    EXPECT_EQ(seen, (std::vector<std::string>{"play bgm_01", "stop bgm_01", "play bgm_01", "stop bgm_01", "play bgm_02"}));
    // Unlike one-shot effects, music does take the source's clip.
    EXPECT_EQ(mm.myAs->clip->name, "bgm_02");
}

TEST_F(SoundMusicHapticsTest, NamedSoundCallsUseTheirClips) {
    Load();
    SoundMgr& sm = *parts.soundMgr;
    sm.acClick01 = FakeClip("click");
    sm.acWin = FakeClip("win");
    sm.acMiss = FakeClip("miss");
    sm.CallSfx_Click01();
    sm.CallSfx_Win();
    sm.CallSfx_Miss();
    std::vector<std::string> clips;
    for (const AudioEvent& e : Events("SoundMgr", Kind::OneShot)) clips.push_back(e.clip);
    EXPECT_EQ(clips, (std::vector<std::string>{"click", "win", "miss"}));
    // Only one of the three calls may write this line, and only once.
    EXPECT_EQ(LoggedCount("--Click"), 1);
}

TEST_F(SoundMusicHapticsTest, HapticGateFollowsTheSwitch) {
    Load();
    HapticGate::HapticDur(150, 190);
    // The size is asserted first because the following lines index element 0.
    ASSERT_EQ(Haptics::Recorded().size(), 1u);
    EXPECT_EQ(Haptics::Recorded()[0].kind, HapticEvent::Kind::Vibrate);
    EXPECT_EQ(Haptics::Recorded()[0].durationMs, 150);
    EXPECT_EQ(Haptics::Recorded()[0].amplitude, 190);

    Haptics::ClearRecord();
    parts.settingsMgr->OnChangeHaptic(false);  // switching off gives nothing
    HapticGate::HapticDur(550, 190);
    HapticGate::SuccessHaptic();
    EXPECT_TRUE(Haptics::Recorded().empty());

    parts.settingsMgr->OnChangeHaptic(true);  // switching on gives one success pattern
    // Exactly one event also shows that the two calls blocked above were dropped, not held back
    // until the switch came on.
    ASSERT_EQ(Haptics::Recorded().size(), 1u);
    EXPECT_EQ(Haptics::Recorded()[0].kind, HapticEvent::Kind::SuccessPattern);
}

// A game's sounds and vibrations are kept only while a test records them: a player's long
// session must not grow with every sound.
TEST_F(SoundMusicHapticsTest, OnlyARecordingTestKeepsSoundsAndVibrations) {
    Load();
    SoundMgr& sm = *parts.soundMgr;
    const auto tap = FakeClip("tap");
    // One run gives a one-shot, a volume change and two haptic events: one through the gate and
    // one straight from Haptics.
    auto play = [&] {
        sm.CallSfx(tap);
        parts.musicMgr->myAs->SetVolume(0.5f);
        HapticGate::HapticDur(150, 190);
        Haptics::PlaySuccessPattern();
    };
    // Recording is already on at this point, as the other tests read the records without starting
    // them, so it has to be stopped first.
    AudioSource::StopRecord();
    Haptics::StopRecord();
    play();
    EXPECT_TRUE(AudioSource::Recorded().empty());
    EXPECT_TRUE(Haptics::Recorded().empty());

    AudioSource::StartRecord();
    Haptics::StartRecord();
    play();
    // play() has run twice by now, but only the run made while recording counts.
    ASSERT_EQ(Events("SoundMgr", Kind::OneShot).size(), 1u);
    EXPECT_EQ(Events("SoundMgr", Kind::OneShot)[0].clip, "tap");
    EXPECT_EQ(Haptics::Recorded().size(), 2u);

    // Stopping lets go of what was kept.
    AudioSource::StopRecord();
    Haptics::StopRecord();
    EXPECT_TRUE(AudioSource::Recorded().empty());
    EXPECT_TRUE(Haptics::Recorded().empty());
    // Emptying a vector normally keeps its buffer, so a capacity of 0 checks that the memory
    // itself was given back.
    EXPECT_EQ(AudioSource::Recorded().capacity(), 0u);
    EXPECT_EQ(Haptics::Recorded().capacity(), 0u);
}

TEST_F(SoundMusicHapticsTest, WithoutASettingsStoreSwitchesCountAsOn) {
    // Load() is not called here, so no settings store exists when the switches are asked for.
    SceneManager::CreateScene("T");
    SceneObject* o = SceneObject::Create("SoundMgr");
    auto* src = o->AddComponent<AudioSource>();
    src->SetVolume(0.0f);
    auto* sm = o->AddComponent<SoundMgr>();
    sm->myAs = src;
    SettingsMgr* panel = SceneObject::Create("SettingsMgr")->AddComponent<SettingsMgr>();

    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool()> on;
    };
    // The last row passes false and still expects one haptic event: with no store to write to, the
    // switch goes on counting as on.
    const Case cases[] = {
        {"sound switch", [&] { sm->CheckOnOff(); }, [&] { return src->Volume() == 1.0f; }},
        {"timed vibration", [] { HapticGate::HapticDur(150, 190); }, [] { return Haptics::Recorded().size() == 1u; }},
        {"success haptic", [] { HapticGate::SuccessHaptic(); }, [] { return Haptics::Recorded().size() == 1u; }},
        {"panel haptic switch", [&] { panel->OnChangeHaptic(false); }, [] { return Haptics::Recorded().size() == 1u; }},
    };
    for (const Case& c : cases) {
        // Capture, haptic record and volume start afresh for each row, so the single warning and
        // the single event belong to this call. The first row would otherwise leave the volume at
        // 1.
        Log::StartCapture();
        Haptics::ClearRecord();
        src->SetVolume(0.0f);
        c.act();
        EXPECT_TRUE(c.on()) << c.what;
        EXPECT_EQ(LoggedCount(" SettingData is null"), 1) << c.what;
    }
}

}  // namespace
}  // namespace ps
