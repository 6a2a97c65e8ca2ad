/*
 * Passes vibrations to the installed device, if there is one, and separately notes them while
 * recording is on, so tests work without a device.
 */
#include "platform/Haptics.h"

#include "platform/Time.h"

namespace ps {
namespace {
struct HapticState {
    HapticDevice* device = nullptr;
    bool recording = false;           // only tests record
    std::vector<HapticEvent> record;  // every call while recording, device or not
};
HapticState& S() {
    static HapticState* s = new HapticState;
    return *s;
}
}  // namespace

void Haptics::PlaySuccessPattern() {
    // 120 ms is the pattern's whole length (0 + 20 + 20 + 80) and 255 its peak.
    if (S().recording) S().record.push_back({Time::realtimeSinceStartup, HapticEvent::Kind::SuccessPattern, 120, 255});
    if (S().device) S().device->PlayPattern({0, 20, 20, 80}, {0, 40, 0, 255});
}

void Haptics::Vibrate(int durationMs, int amplitude) {
    // Clamped before recording, so the record shows what the device gets: -5 ms at 300 becomes 0
    // ms at 255.
    if (durationMs < 0) durationMs = 0;
    amplitude = amplitude < 1 ? 1 : (amplitude > 255 ? 255 : amplitude);
    if (S().recording) S().record.push_back({Time::realtimeSinceStartup, HapticEvent::Kind::Vibrate, durationMs, amplitude});
    if (S().device) S().device->Vibrate(durationMs, amplitude);
}

// The pointer is not owned; null uninstalls the device.
void Haptics::SetDevice(HapticDevice* d) { S().device = d; }
// Refers to the live record, which later calls change.
const std::vector<HapticEvent>& Haptics::Recorded() { return S().record; }
void Haptics::ClearRecord() { S().record.clear(); }
void Haptics::StartRecord() {
    S().record.clear();
    S().recording = true;
}
void Haptics::StopRecord() {
    S().recording = false;
    std::vector<HapticEvent>().swap(S().record);  // lets go of the memory too
}

}  // namespace ps
