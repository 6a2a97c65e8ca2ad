// Sound through SDL2_mixer for the engine's audio sources. A looping source gets the music
// track (streamed; at volume 0 it keeps playing silently); other plays and one-shots take free
// channels and overlap. Without an audio device every call is a no-op after one log line.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Audio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace ps {

class SdlAudio : public AudioDevice {
public:
    SdlAudio() = default;
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    /// Opens the audio device. False, with one log line, when there is none.
    bool Open();
    /// Stops everything, frees every clip and closes the device.
    void Close();

    void Play(AudioSource& src) override;
    void Stop(AudioSource& src) override;
    void PlayOneShot(AudioSource& src, const AudioClip& clip, float volume) override;
    void SetVolume(AudioSource& src, float volume) override;
    void PauseAll(bool paused) override;
    void Forget(AudioSource& src) override;

    /// Channels sounding right now (not the music), for tests.
    int PlayingChannels() const;
    /// True while the music track plays, also silently or paused.
    bool IsMusicPlaying() const;
    /// The music track's mixer volume 0..128, -1 without a device.
    int MusicVolume() const;
    /// The source that holds the music track, or null.
    const AudioSource* MusicOwner() const { return musicOwner_; }

private:
    struct Channel {
        AudioSource* owner = nullptr;
        Mix_Chunk* chunk = nullptr;
        float scale = 1.0f;  // one-shot volume relative to the source's
        bool oneShot = false;
    };
    Mix_Chunk* Chunk(const std::string& path);
    Mix_Music* Music(const std::string& path);
    int StartChannel(Mix_Chunk* chunk, int loops);
    bool OwnsLive(int channel, const AudioSource& src) const;

    bool open_ = false;
    int channelCount_ = 0;
    std::vector<Channel> channels_;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;  // null: could not be read
    std::unordered_map<std::string, Mix_Music*> music_;
    AudioSource* musicOwner_ = nullptr;
};

}  // namespace ps
