// Vibration: the success pattern and timed vibrations, on the device a backend installs.
#pragma once
#include <vector>

namespace ps {

/// Vibration: the success pattern and timed vibrations, recorded like sounds while a test asks.
struct HapticEvent {
    enum class Kind { SuccessPattern, Vibrate };
    double realTime = 0;
    Kind kind = Kind::Vibrate;
    int durationMs = 0;
    int amplitude = 0;
};

class HapticDevice {
public:
    virtual ~HapticDevice() = default;
    /// Timings and amplitudes (0..255) of a pattern, milliseconds.
    virtual void PlayPattern(const std::vector<int>& timingsMs, const std::vector<int>& amplitudes) = 0;
    virtual void Vibrate(int durationMs, int amplitude) = 0;
};

class Haptics {
public:
    /// The success pattern: 0, 20, 20, 80 ms at amplitudes 0, 40, 0, 255.
    static void PlaySuccessPattern();
    /// One vibration of `durationMs` at `amplitude` (1..255).
    static void Vibrate(int durationMs, int amplitude);
    static void SetDevice(HapticDevice* d);
    /// What was asked for since StartRecord: empty unless a test asked.
    static const std::vector<HapticEvent>& Recorded();
    static void StartRecord();  ///< clears the record and keeps every call from now on
    static void StopRecord();   ///< clears the record and keeps nothing more
    static void ClearRecord();
};

}  // namespace ps
