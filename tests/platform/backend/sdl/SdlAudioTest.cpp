/*
 * Plays real WAV files through the SDL audio device and reads back its music owner, volume and
 * channel count. The fixture registers one open device with AudioSource, so calls on a source
 * reach it. A looping clip takes the single music track when that is free; other playback counts
 * as channels. Two tests without a fixture cover audio and haptics with no device, where the log
 * must stay at one line.
 */
#include "platform/backend/sdl/SdlAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneManager.h"
#include "platform/SceneObject.h"
#include "platform/backend/sdl/SdlHaptics.h"

namespace ps {
namespace {

// A mono 16-bit sine, long enough to still sound while a test looks.
void WriteWav(const std::string& path, float seconds) {
    const uint32_t rate = 22050, samples = static_cast<uint32_t>(seconds * rate), bytes = samples * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the 44-byte header. Five seconds gives 110250
    // samples, 220500 data bytes and a size of 220536.
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    // A step of 0.05 radians at 22050 samples per second is a tone of about 175 Hz. Negative
    // values pass through int16_t because converting a negative double straight to an unsigned
    // type is undefined.
    for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.05))));
}

// ctest runs each case in a process of its own, in parallel: a file per process and case.
std::string UniqueTemp(const std::string& leaf) {
    // Null outside a running test, so call this from a fixture's SetUp or a test body.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "pinsmith_" + std::to_string(::getpid()) + "_" + info->name() + "_" + leaf;
}

std::shared_ptr<AudioClip> Clip(const std::string& path, const std::string& name) {
    auto c = std::make_shared<AudioClip>();
    c->path = path;
    c->name = name;
    c->lengthSeconds = 5;
    return c;
}

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 0 keeps a driver already chosen in the environment. This has to come before Open,
        // which picks the driver.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        Engine::Reset();
        Log::StartCapture();
        // Created ahead of the assertion below, because TearDown runs even when SetUp fails and
        // reads tone->path.
        tone = Clip(UniqueTemp("tone.wav"), "tone");
        WriteWav(tone->path, 5.0f);
        ASSERT_TRUE(audio.Open());
        AudioSource::SetDevice(&audio);
        Scene* scene = SceneManager::CreateScene("AudioTest");
        music = SceneObject::Create("Music", nullptr, scene)->AddComponent<AudioSource>();
        sound = SceneObject::Create("Sound", nullptr, scene)->AddComponent<AudioSource>();
        music->clip = tone;
        music->loop = true;
        sound->clip = tone;
    }
    void TearDown() override {
        std::remove(tone->path.c_str());
        // Withdraws the pointer while audio still exists, so that no source is left with a device
        // that is gone.
        AudioSource::SetDevice(nullptr);
        Engine::Reset();
        audio.Close();
        Log::StopCapture();
    }

    SdlAudio audio;
    std::shared_ptr<AudioClip> tone;
    // Owned by their scene objects: both pointers are dead once the object is destroyed or the
    // engine is reset.
    AudioSource* music = nullptr;
    AudioSource* sound = nullptr;
};

TEST_F(SdlAudioTest, MusicAtVolumeZeroKeepsPlayingSilently) {
    music->SetVolume(0.5f);
    music->Play();
    ASSERT_TRUE(audio.IsMusicPlaying());
    EXPECT_EQ(audio.MusicOwner(), music);
    // Volumes from 0 to 1 scale to 0 to 128, so 0.5 reads 64.
    EXPECT_EQ(audio.MusicVolume(), 64);

    music->SetVolume(0.0f);
    EXPECT_TRUE(audio.IsMusicPlaying()) << "muted, not stopped";
    EXPECT_EQ(audio.MusicVolume(), 0);
    music->SetVolume(1.0f);
    EXPECT_TRUE(audio.IsMusicPlaying());
    EXPECT_EQ(audio.MusicVolume(), 128);

    audio.PauseAll(true);
    EXPECT_TRUE(audio.IsMusicPlaying()) << "paused music is still the track";
    audio.PauseAll(false);
    music->Stop();
    EXPECT_FALSE(audio.IsMusicPlaying());
    EXPECT_EQ(audio.MusicOwner(), nullptr);
}

TEST_F(SdlAudioTest, OneShotsOverlapAndOutliveStop) {
    sound->PlayOneShot(tone);
    sound->PlayOneShot(tone, 0.5f);
    EXPECT_EQ(audio.PlayingChannels(), 2);
    sound->Play();
    EXPECT_EQ(audio.PlayingChannels(), 3);
    sound->Stop();
    EXPECT_EQ(audio.PlayingChannels(), 2) << "Stop ends the played clip, the one-shots ring out";

    // A second looping source cannot take the music track; it loops on a channel instead.
    music->Play();
    AudioSource* ambience = SceneObject::Create("Ambience")->AddComponent<AudioSource>();
    ambience->clip = tone;
    ambience->loop = true;
    ambience->Play();
    EXPECT_EQ(audio.MusicOwner(), music);
    // The two one-shots still ringing plus the ambience; the music track is not counted as a
    // channel.
    EXPECT_EQ(audio.PlayingChannels(), 3);

    // Destroying a source silences what it started.
    SceneObject::Destroy(sound->gameObject());
    Engine::FlushDestroyed();
    // Both one-shots went with their source, which leaves the ambience.
    EXPECT_EQ(audio.PlayingChannels(), 1);
    EXPECT_TRUE(audio.IsMusicPlaying());
}

TEST_F(SdlAudioTest, UnreadableClipsLogOncePerFileAndPlayNothing) {
    const std::string broken = UniqueTemp("broken.wav");
    std::ofstream(broken) << "not a sound";
    auto bad = Clip(broken, "broken");
    auto missing = Clip("/nonexistent/clip.wav", "missing");
    Log::StartCapture();
    for (int i = 0; i < 3; ++i) {
        sound->PlayOneShot(bad);
        sound->PlayOneShot(missing);
    }
    music->clip = missing;
    music->Play();
    EXPECT_EQ(audio.PlayingChannels(), 0);
    EXPECT_FALSE(audio.IsMusicPlaying());
    // Six one-shot attempts log two lines, one per file, and the missing clip played as music adds
    // the third.
    EXPECT_EQ(Log::Captured().size(), 3u) << "one line per file and way of playing it";
}

TEST(SdlAudioNoDeviceTest, EveryCallIsANoOpAfterOneLine) {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // Copied because a later setenv may invalidate what getenv returned; afterwards the pointer
    // only tells whether the variable was set.
    const std::string saved = before ? before : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Log::StartCapture();
    SdlAudio audio;
    EXPECT_FALSE(audio.Open());
    EXPECT_EQ(Log::Captured().size(), 1u);
    AudioSource src;
    // With an open device this path would log an unreadable clip, so the unchanged line count
    // below shows that no load was reported.
    src.clip = Clip("/nonexistent/clip.wav", "missing");
    audio.Play(src);
    audio.PlayOneShot(src, *src.clip, 1);
    audio.SetVolume(src, 0);
    audio.PauseAll(true);
    audio.Forget(src);
    EXPECT_EQ(Log::Captured().size(), 1u);
    EXPECT_EQ(audio.MusicVolume(), -1);
    Log::StopCapture();
    if (before) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

TEST(SdlHapticsTest, WithoutARumbleDeviceCallsDoNothing) {
    Log::StartCapture();
    SdlHaptics haptics;
    if (haptics.Open()) GTEST_SKIP() << "this machine has a rumble device";
    EXPECT_EQ(Log::Captured().size(), 1u);
    EXPECT_FALSE(haptics.IsAvailable());
    haptics.PlayPattern({0, 20, 20, 80}, {0, 40, 0, 255});
    haptics.Vibrate(100, 255);
    haptics.Update(1.0);
    EXPECT_EQ(Log::Captured().size(), 1u);
    Log::StopCapture();
}

}  // namespace
}  // namespace ps
