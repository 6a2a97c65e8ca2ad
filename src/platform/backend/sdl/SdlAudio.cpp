#include "platform/backend/sdl/SdlAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/Log.h"

namespace ps {
namespace {

constexpr int kStartChannels = 16;
constexpr int kMaxChannels = 64;

int MixVolume(float v) {
    if (!std::isfinite(v)) return MIX_MAX_VOLUME;
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

SdlAudio::~SdlAudio() { Close(); }

bool SdlAudio::Open() {
    if (open_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Write(std::string("Audio: no device (") + SDL_GetError() + "); sound is off");
        return false;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Log::Write(std::string("Audio: no device (") + Mix_GetError() + "); sound is off");
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    channels_ = Mix_AllocateChannels(kStartChannels);
    open_ = true;
    // Clips registered before the device opened load now.
    for (Clip& c : clips_) {
        if (!c.chunk) c.chunk = Mix_LoadWAV(c.path.c_str());
        if (!c.chunk) Log::Write("Audio: cannot load clip '" + c.path + "': " + Mix_GetError());
    }
    return true;
}

void SdlAudio::Close() {
    if (!open_) return;
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    for (Clip& c : clips_) {
        if (c.chunk) Mix_FreeChunk(c.chunk);
        if (c.music) Mix_FreeMusic(c.music);
        c.chunk = nullptr;
        c.music = nullptr;
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

ClipId SdlAudio::LoadClip(const std::string& path) {
    if (auto it = byPath_.find(path); it != byPath_.end()) return it->second;
    Clip clip{path};
    if (open_) {
        clip.chunk = Mix_LoadWAV(path.c_str());
        if (!clip.chunk) {
            Log::Write("Audio: cannot load clip '" + path + "': " + Mix_GetError());
            byPath_[path] = kNoClip;
            return kNoClip;
        }
    }
    // Without a device the clip is only remembered, so the game's own checks still see a clip.
    clips_.push_back(std::move(clip));
    const ClipId id = static_cast<ClipId>(clips_.size());
    byPath_[path] = id;
    return id;
}

SdlAudio::Clip* SdlAudio::Find(ClipId clip, const char* what) {
    if (clip <= 0 || static_cast<size_t>(clip) > clips_.size()) {
        Log::Write(std::string("Audio: ") + what + " with no clip (" + std::to_string(clip) + ")");
        return nullptr;
    }
    return &clips_[static_cast<size_t>(clip) - 1];
}

void SdlAudio::PlayOneShot(ClipId clip, float volume) {
    if (!open_) return;
    Clip* c = Find(clip, "one-shot");
    if (!c || !c->chunk) return;
    int channel = Mix_PlayChannel(-1, c->chunk, 0);
    if (channel < 0 && channels_ < kMaxChannels) {
        channels_ = Mix_AllocateChannels(std::min(channels_ * 2, kMaxChannels));
        channel = Mix_PlayChannel(-1, c->chunk, 0);
    }
    if (channel < 0) {
        Log::Write("Audio: no free channel for '" + c->path + "'");
        return;
    }
    Mix_Volume(channel, MixVolume(volume));
}

void SdlAudio::StopOneShots() {
    if (open_) Mix_HaltChannel(-1);
}

void SdlAudio::PlayMusic(ClipId clip, float volume, bool loop) {
    if (!open_) return;
    Clip* c = Find(clip, "music");
    if (!c) return;
    if (!c->music) c->music = Mix_LoadMUS(c->path.c_str());
    if (!c->music) {
        Log::Write("Audio: cannot load music '" + c->path + "': " + Mix_GetError());
        return;
    }
    Mix_VolumeMusic(MixVolume(volume));
    if (Mix_PlayMusic(c->music, loop ? -1 : 1) != 0) {
        Log::Write("Audio: cannot play music '" + c->path + "': " + Mix_GetError());
        return;
    }
    Mix_VolumeMusic(MixVolume(volume));
}

void SdlAudio::SetMusicVolume(float volume) {
    if (open_) Mix_VolumeMusic(MixVolume(volume));
}

void SdlAudio::StopMusic() {
    if (open_) Mix_HaltMusic();
}

bool SdlAudio::IsMusicPlaying() const { return open_ && Mix_PlayingMusic() != 0; }

void SdlAudio::PauseAll() {
    if (!open_) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void SdlAudio::ResumeAll() {
    if (!open_) return;
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

int SdlAudio::PlayingChannels() const { return open_ ? Mix_Playing(-1) : 0; }

}  // namespace ps
