// Audio clips and sources. While a test records, every play, stop, one-shot and volume change
// is kept for it to read; a device, when installed, makes them heard.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"

namespace ps {

class AudioSource;

struct AudioClip {
    std::string name;
    std::string path;            ///< full file path
    float lengthSeconds = 0.0f;  ///< read from the file; 0 when unknown
    /// Loads a clip's description from a data-folder path ("Sounds/tap.wav"); null with a
    /// log line when the file is missing.
    static std::shared_ptr<AudioClip> Load(const std::string& relativePath);
};

/// What the speakers get. The windowed backend installs one; headless runs have none.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual void Play(AudioSource& src) = 0;
    virtual void Stop(AudioSource& src) = 0;
    virtual void PlayOneShot(AudioSource& src, const AudioClip& clip, float volume) = 0;
    virtual void SetVolume(AudioSource& src, float volume) = 0;
    virtual void PauseAll(bool paused) = 0;
    /// The source is going away: drop anything tied to it.
    virtual void Forget(AudioSource& src) = 0;
};

struct AudioEvent {
    enum class Kind { Play, Stop, OneShot, Volume };
    double realTime = 0;
    Kind kind = Kind::Play;
    std::string source;  ///< the source's object name
    std::string clip;    ///< clip name ("" for Stop/Volume when none)
    float volume = 1.0f; ///< the source's volume (times the one-shot scale)
};

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    bool playOnAwake = false;

    float Volume() const { return volume_; }
    void SetVolume(float v);
    void Play();
    void Stop();
    void PlayOneShot(const std::shared_ptr<AudioClip>& c, float volumeScale = 1.0f);
    /// Playing its clip (looping, or not yet past the clip's length in real time).
    bool IsPlaying() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void SetDevice(AudioDevice* device);
    static AudioDevice* Device();
    /// What was played since StartRecord: empty unless a test asked. A game never records,
    /// so a long session does not grow.
    static const std::vector<AudioEvent>& Recorded();
    static void StartRecord();  ///< clears the record and keeps every call from now on
    static void StopRecord();   ///< clears the record and keeps nothing more
    static void ClearRecord();

private:
    float volume_ = 1.0f;
    bool playing_ = false;
    double startReal_ = 0;
};

}  // namespace ps
