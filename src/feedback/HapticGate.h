// The game's two haptic operations, gated on the haptic switch in front of the platform.
#pragma once
#include <cstdint>

namespace ps {

class HapticGate {
public:
    /// The success pattern (0, 20, 20, 80 ms at 0, 40, 0, 255) once, when haptics are on.
    static void SuccessHaptic();
    /// One vibration of `miliSec` milliseconds at amplitude `amp` (1..255), when haptics are on.
    static void HapticDur(int64_t miliSec, int32_t amp);
};

}  // namespace ps
