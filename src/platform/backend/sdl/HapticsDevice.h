// What the engine's haptics need from a vibration device. The SDL one rumbles; tests record.
#pragma once

namespace ps {

class HapticsDevice {
public:
    virtual ~HapticsDevice() = default;
    /// True when vibrations reach a motor.
    virtual bool IsAvailable() const = 0;
    /// The short "done well" buzz.
    virtual void PlaySuccess() = 0;
    /// One vibration of `seconds` at `amplitude` 0..1.
    virtual void Vibrate(float seconds, float amplitude) = 0;
};

}  // namespace ps
