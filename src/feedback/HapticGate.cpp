#include "feedback/HapticGate.h"

#include <algorithm>
#include <limits>

#include "platform/Audio.h"
#include "platform/Haptics.h"
#include "progress/SettingsData.h"

namespace ps {
namespace {
// Without a settings store haptics count as on (the accessor logs its line).
bool HapticsOn() {
    SettingsData* s = SettingsData::Instance();
    return !s || s->bOnHaptic;
}
}  // namespace

void HapticGate::SuccessHaptic() {
    if (!HapticsOn()) return;
    Haptics::PlaySuccessPattern();
}

void HapticGate::HapticDur(int64_t miliSec, int32_t amp) {
    if (!HapticsOn()) return;
    const int64_t ms = std::clamp<int64_t>(miliSec, 0, std::numeric_limits<int>::max());
    Haptics::Vibrate(static_cast<int>(ms), amp);
}

}  // namespace ps
