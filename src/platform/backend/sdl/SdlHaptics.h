// Rumble through SDL's haptic devices (the phone's vibrator on Android, a pad's motors on a
// desktop). With none, every call is a no-op.
#pragma once
#include "platform/backend/sdl/HapticsDevice.h"

struct _SDL_Haptic;

namespace ps {

class SdlHaptics : public HapticsDevice {
public:
    SdlHaptics() = default;
    ~SdlHaptics() override;
    SdlHaptics(const SdlHaptics&) = delete;
    SdlHaptics& operator=(const SdlHaptics&) = delete;

    /// Opens the first device that can rumble. False, with one log line, when there is none.
    bool Open();
    void Close();

    bool IsAvailable() const override { return haptic_ != nullptr; }
    void PlaySuccess() override;
    void Vibrate(float seconds, float amplitude) override;

private:
    _SDL_Haptic* haptic_ = nullptr;
    bool subsystem_ = false;
};

}  // namespace ps
