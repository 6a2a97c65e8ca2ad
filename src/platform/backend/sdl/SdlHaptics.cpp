/*
 * Drives one rumble device through SDL, either with a single buzz or with a pattern of timed
 * steps. PlayPattern only stores the steps; Update, given the current time in seconds, sends each
 * one to the device as it falls due. A new pattern or a single buzz drops whatever steps were
 * still waiting.
 */
#include "platform/backend/sdl/SdlHaptics.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/Log.h"
#include "platform/Haptics.h"

namespace ps {

SdlHaptics::~SdlHaptics() { Close(); }

bool SdlHaptics::Open() {
    if (haptic_) return true;
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
            Log::Write(std::string("Haptics: not available (") + SDL_GetError() + "); vibration is off");
            return false;
        }
        subsystem_ = true;
    }
    // Takes the first device that both reports rumble support and accepts rumble setup; one that
    // fails either test is closed before the search goes on.
    for (int i = 0; i < SDL_NumHaptics(); ++i) {
        SDL_Haptic* h = SDL_HapticOpen(i);
        if (!h) continue;
        if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0) {
            haptic_ = h;
            return true;
        }
        SDL_HapticClose(h);
    }
    Log::Write("Haptics: no rumble device; vibration is off");
    return false;
}

void SdlHaptics::Close() {
    if (haptic_) SDL_HapticClose(haptic_);
    haptic_ = nullptr;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    subsystem_ = false;
    pattern_.clear();
}

void SdlHaptics::PlayPattern(const std::vector<int>& timingsMs, const std::vector<int>& amplitudes) {
    if (!haptic_) return;
    pattern_.clear();
    for (size_t i = 0; i < timingsMs.size(); ++i) {
        // A step without its own amplitude runs at 255, full strength; a negative time becomes 0.
        pattern_.push_back({std::max(0, timingsMs[i]), i < amplitudes.size() ? amplitudes[i] : 255});
    }
    next_ = 0;
    nextAt_ = -1;
}

void SdlHaptics::Vibrate(int durationMs, int amplitude) {
    if (!haptic_ || durationMs <= 0) return;
    pattern_.clear();
    SDL_HapticRumblePlay(haptic_, static_cast<float>(std::clamp(amplitude, 0, 255)) / 255.0f,
                         static_cast<Uint32>(std::min(durationMs, 10000)));
}

void SdlHaptics::Update(double now) {
    if (!haptic_) return;
    if (nextAt_ < 0) nextAt_ = now;
    while (next_ < pattern_.size() && now >= nextAt_) {
        const Step& s = pattern_[next_++];
        if (s.amplitude > 0 && s.durationMs > 0) {
            SDL_HapticRumblePlay(haptic_, static_cast<float>(std::min(s.amplitude, 255)) / 255.0f,
                                 static_cast<Uint32>(s.durationMs));
        } else {
            SDL_HapticRumbleStop(haptic_);
        }
        // Counts from the planned time, not from now, so late frames do not stretch the pattern:
        // steps of 100 and 50 ms begun at 2.0 s end at 2.15 s.
        nextAt_ += s.durationMs / 1000.0;
    }
}

}  // namespace ps
