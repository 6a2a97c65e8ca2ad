// What the engine's audio sources need from a sound device. The SDL one plays through
// SDL2_mixer; tests stand in a recording fake.
#pragma once
#include <string>

namespace ps {

using ClipId = int;               ///< 0 is no clip
constexpr ClipId kNoClip = 0;

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    /// A WAV or OGG clip by path, loaded once. kNoClip, with a log line, when unreadable.
    virtual ClipId LoadClip(const std::string& path) = 0;
    /// Plays a clip once on a free channel; one-shots overlap. Volume 0..1.
    virtual void PlayOneShot(ClipId clip, float volume) = 0;
    /// Stops every one-shot still sounding.
    virtual void StopOneShots() = 0;

    /// Starts the music track (replacing any), at volume 0..1, looping or once.
    virtual void PlayMusic(ClipId clip, float volume, bool loop) = 0;
    /// Music volume 0..1; at 0 the track keeps playing silently.
    virtual void SetMusicVolume(float volume) = 0;
    virtual void StopMusic() = 0;
    /// True while a music track plays, also silently or paused.
    virtual bool IsMusicPlaying() const = 0;

    /// Pauses / resumes every channel and the music (focus lost and regained).
    virtual void PauseAll() = 0;
    virtual void ResumeAll() = 0;
};

}  // namespace ps
