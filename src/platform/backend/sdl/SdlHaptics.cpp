#include "platform/backend/sdl/SdlHaptics.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/Log.h"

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
}

void SdlHaptics::PlaySuccess() { Vibrate(0.08f, 0.6f); }

void SdlHaptics::Vibrate(float seconds, float amplitude) {
    if (!haptic_ || !std::isfinite(seconds) || !std::isfinite(amplitude) || seconds <= 0) return;
    const auto ms = static_cast<Uint32>(std::lround(std::min(seconds, 10.0f) * 1000.0f));
    SDL_HapticRumblePlay(haptic_, std::clamp(amplitude, 0.0f, 1.0f), ms);
}

}  // namespace ps
