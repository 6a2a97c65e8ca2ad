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
    channelCount_ = Mix_AllocateChannels(kStartChannels);
    channels_.assign(static_cast<size_t>(channelCount_), Channel{});
    open_ = true;
    return true;
}

void SdlAudio::Close() {
    if (!open_) return;
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    for (auto& [path, c] : chunks_) {
        if (c) Mix_FreeChunk(c);
    }
    for (auto& [path, m] : music_) {
        if (m) Mix_FreeMusic(m);
    }
    chunks_.clear();
    music_.clear();
    channels_.clear();
    musicOwner_ = nullptr;
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

Mix_Chunk* SdlAudio::Chunk(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    // The file is opened and closed here: the mixer leaks its handle when a file will not decode.
    Mix_Chunk* c = nullptr;
    if (SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb")) {
        c = Mix_LoadWAV_RW(rw, 0);
        SDL_RWclose(rw);
    }
    if (!c) Log::Write("Audio: cannot load clip '" + path + "': " + Mix_GetError());
    chunks_[path] = c;  // a bad file is reported once
    return c;
}

Mix_Music* SdlAudio::Music(const std::string& path) {
    auto it = music_.find(path);
    if (it != music_.end()) return it->second;
    Mix_Music* m = Mix_LoadMUS(path.c_str());
    if (!m) Log::Write("Audio: cannot load music '" + path + "': " + Mix_GetError());
    music_[path] = m;
    return m;
}

int SdlAudio::StartChannel(Mix_Chunk* chunk, int loops) {
    int ch = Mix_PlayChannel(-1, chunk, loops);
    if (ch < 0 && channelCount_ < kMaxChannels) {
        channelCount_ = Mix_AllocateChannels(std::min(channelCount_ * 2, kMaxChannels));
        channels_.resize(static_cast<size_t>(channelCount_));
        ch = Mix_PlayChannel(-1, chunk, loops);
    }
    if (ch < 0) Log::Write("Audio: no free channel; a sound is dropped");
    return ch;
}

// A channel still plays what this source started on it (channels are reused once free).
bool SdlAudio::OwnsLive(int ch, const AudioSource& src) const {
    const Channel& c = channels_[static_cast<size_t>(ch)];
    return c.owner == &src && Mix_Playing(ch) && Mix_GetChunk(ch) == c.chunk;
}

void SdlAudio::Play(AudioSource& src) {
    if (!open_ || !src.clip) return;
    Stop(src);
    if (src.loop && (!musicOwner_ || musicOwner_ == &src)) {
        Mix_Music* m = Music(src.clip->path);
        if (!m) return;
        Mix_VolumeMusic(MixVolume(src.Volume()));
        if (Mix_PlayMusic(m, -1) != 0) {
            Log::Write("Audio: cannot play music '" + src.clip->path + "': " + Mix_GetError());
            return;
        }
        Mix_VolumeMusic(MixVolume(src.Volume()));
        musicOwner_ = &src;
        return;
    }
    Mix_Chunk* c = Chunk(src.clip->path);
    if (!c) return;
    const int ch = StartChannel(c, src.loop ? -1 : 0);
    if (ch < 0) return;
    Mix_Volume(ch, MixVolume(src.Volume()));
    channels_[static_cast<size_t>(ch)] = {&src, c, 1.0f, false};
}

void SdlAudio::Stop(AudioSource& src) {
    if (!open_) return;
    if (musicOwner_ == &src) {
        Mix_HaltMusic();
        musicOwner_ = nullptr;
    }
    for (int ch = 0; ch < static_cast<int>(channels_.size()); ++ch) {
        // Stop ends what Play started; one-shots ring out.
        if (OwnsLive(ch, src) && !channels_[static_cast<size_t>(ch)].oneShot) Mix_HaltChannel(ch);
    }
}

void SdlAudio::PlayOneShot(AudioSource& src, const AudioClip& clip, float volume) {
    if (!open_) return;
    Mix_Chunk* c = Chunk(clip.path);
    if (!c) return;
    const int ch = StartChannel(c, 0);
    if (ch < 0) return;
    Mix_Volume(ch, MixVolume(volume));
    const float base = src.Volume();
    channels_[static_cast<size_t>(ch)] = {&src, c, base > 0 ? volume / base : 1.0f, true};
}

void SdlAudio::SetVolume(AudioSource& src, float volume) {
    if (!open_) return;
    if (musicOwner_ == &src) Mix_VolumeMusic(MixVolume(volume));
    for (int ch = 0; ch < static_cast<int>(channels_.size()); ++ch) {
        if (!OwnsLive(ch, src)) continue;
        Mix_Volume(ch, MixVolume(volume * channels_[static_cast<size_t>(ch)].scale));
    }
}

void SdlAudio::PauseAll(bool paused) {
    if (!open_) return;
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
}

void SdlAudio::Forget(AudioSource& src) {
    if (!open_) return;
    if (musicOwner_ == &src) {
        Mix_HaltMusic();
        musicOwner_ = nullptr;
    }
    for (int ch = 0; ch < static_cast<int>(channels_.size()); ++ch) {
        if (OwnsLive(ch, src)) Mix_HaltChannel(ch);
        if (channels_[static_cast<size_t>(ch)].owner == &src) channels_[static_cast<size_t>(ch)] = {};
    }
}

int SdlAudio::PlayingChannels() const { return open_ ? Mix_Playing(-1) : 0; }

bool SdlAudio::IsMusicPlaying() const { return open_ && Mix_PlayingMusic() != 0; }

int SdlAudio::MusicVolume() const { return open_ ? Mix_VolumeMusic(-1) : -1; }

}  // namespace ps
