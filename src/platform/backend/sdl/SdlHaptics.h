// Rumble through SDL's haptic devices (the phone's vibrator on Android, a pad's motors on a
// desktop). Patterns are played step by step from Update, on the main thread. With no
// device every call is a no-op.
#pragma once
#include <vector>

#include "platform/Audio.h"
#include "platform/Haptics.h"

struct _SDL_Haptic;

namespace ps {

class SdlHaptics : public HapticDevice {
public:
    SdlHaptics() = default;
    ~SdlHaptics() override;
    SdlHaptics(const SdlHaptics&) = delete;
    SdlHaptics& operator=(const SdlHaptics&) = delete;

    /// Opens the first device that can rumble. False, with one log line, when there is none.
    bool Open();
    void Close();
    bool IsAvailable() const { return haptic_ != nullptr; }

    void PlayPattern(const std::vector<int>& timingsMs, const std::vector<int>& amplitudes) override;
    void Vibrate(int durationMs, int amplitude) override;
    /// Advances a running pattern to `nowSeconds` of real time; call once a frame.
    void Update(double nowSeconds);

private:
    struct Step {
        int durationMs = 0;
        int amplitude = 0;
    };
    _SDL_Haptic* haptic_ = nullptr;
    bool subsystem_ = false;
    std::vector<Step> pattern_;
    size_t next_ = 0;
    double nextAt_ = -1;  // real time the next step starts; -1: start at the next Update
};

}  // namespace ps
