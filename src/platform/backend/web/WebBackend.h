// The browser's backend: the SDL window backend on a WebGL 2 canvas, plus what the page adds:
// the canvas follows the page's 9:16 box, the CSS safe-area insets become the game's safe
// area, vibration goes through the browser, the log goes to the console, the preferences
// file is copied to the browser's store after every write, and the page hears of the active
// scene and of the game's wish to keep the screen awake. When the page is hidden or closed
// it calls ps_page_leaving, which runs the game's leave hook.
#pragma once
#include <string>
#include <vector>

#include "platform/Audio.h"

#include "platform/Haptics.h"
#include "platform/Screen.h"
#include "platform/backend/sdl/SdlBackend.h"

namespace ps {

/// Vibration through the page (navigator.vibrate where the browser has it).
class WebHaptics : public HapticDevice {
public:
    void PlayPattern(const std::vector<int>& timingsMs, const std::vector<int>& amplitudes) override;
    void Vibrate(int durationMs, int amplitude) override;
};

/// The sound device as the browser allows it: opened at the page's first gesture (no sound can
/// play before one, and opening it costs the start a long task). Until then it keeps the
/// looping sources that are playing (the music), which start when it opens.
class LateAudio : public AudioDevice {
public:
    explicit LateAudio(SdlAudio& audio) : audio_(audio) {}
    /// Opens the device; false when it cannot (sound stays off).
    bool Open();
    bool IsOpen() const { return open_; }
    void Play(AudioSource& src) override;
    void Stop(AudioSource& src) override;
    void PlayOneShot(AudioSource& src, const AudioClip& clip, float volume) override;
    void SetVolume(AudioSource& src, float volume) override;
    void PauseAll(bool paused) override;
    void Forget(AudioSource& src) override;

private:
    SdlAudio& audio_;
    bool open_ = false;
    bool tried_ = false;
    std::vector<AudioSource*> looping_;
};

class WebBackend : public SdlBackend {
public:
    WebBackend();
    bool OpenWindow(const BackendOptions& options) override;
    void FinishInit() override;
    bool PollEvents() override;
    bool Present() override;
    void Shutdown() override;
    /// The page saw a gesture: the sound device may open now.
    void Gestured();

protected:
    bool OpensAudioAtStart() const override { return false; }
    // The page's loader looks like the boot screen: it stays up the few frames the shaders take.
    bool WaitsForShaders() const override { return false; }

private:
    void FollowPage();
    /// Tells the page the active scene and the keep-awake wish when they change.
    void TellPage();
    WebHaptics haptics_;
    LateAudio audio_{Audio()};
    int boxWidth_ = 0, boxHeight_ = 0;
    std::string shownScene_;
    int keepAwake_ = -1;  // -1: not told yet
};

}  // namespace ps
