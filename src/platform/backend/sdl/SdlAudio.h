// Sound through SDL2_mixer: cached clips, overlapping one-shots, one music track.
// Without an audio device every call is a no-op after one log line.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend/sdl/AudioDevice.h"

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
    /// Frees every clip and closes the device.
    void Close();
    bool HasDevice() const { return open_; }

    ClipId LoadClip(const std::string& path) override;
    void PlayOneShot(ClipId clip, float volume) override;
    void StopOneShots() override;
    void PlayMusic(ClipId clip, float volume, bool loop) override;
    void SetMusicVolume(float volume) override;
    void StopMusic() override;
    bool IsMusicPlaying() const override;
    void PauseAll() override;
    void ResumeAll() override;

    /// Channels sounding right now (one-shots), for tests.
    int PlayingChannels() const;

private:
    struct Clip {
        std::string path;
        Mix_Chunk* chunk = nullptr;
        Mix_Music* music = nullptr;  // loaded the first time the clip plays as music
    };
    Clip* Find(ClipId clip, const char* what);

    bool open_ = false;
    int channels_ = 0;
    std::vector<Clip> clips_;  // id = index + 1
    std::unordered_map<std::string, ClipId> byPath_;
};

}  // namespace ps
