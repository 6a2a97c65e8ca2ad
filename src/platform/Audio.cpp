#include "platform/Audio.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"

namespace ps {
namespace {
struct AudioState {
    AudioDevice* device = nullptr;
    std::vector<AudioEvent> record;
};
AudioState& S() {
    static AudioState* s = new AudioState;
    return *s;
}

// Seconds of sound in a RIFF/WAVE file; 0 when the header cannot be read.
float WavSeconds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return 0;
    uint32_t byteRate = 0;
    while (in) {
        char id[4];
        uint32_t size = 0;
        if (!in.read(id, 4) || !in.read(reinterpret_cast<char*>(&size), 4)) break;
        if (std::memcmp(id, "fmt ", 4) == 0 && size >= 16) {
            char fmt[16];
            in.read(fmt, 16);
            std::memcpy(&byteRate, fmt + 8, 4);
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(id, "data", 4) == 0) {
            return byteRate ? static_cast<float>(size) / static_cast<float>(byteRate) : 0.0f;
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
    }
    return 0;
}

void Record(AudioEvent::Kind kind, const AudioSource& src, const std::string& clip, float volume) {
    S().record.push_back({Time::realtimeSinceStartup, kind, src.gameObject() ? src.gameObject()->name : "", clip, volume});
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& relativePath) {
    const std::string full = Resources::PathOf(relativePath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) {
        Log::Write("Audio clip not found: " + relativePath);
        return nullptr;
    }
    auto c = std::make_shared<AudioClip>();
    c->path = full;
    c->name = std::filesystem::path(relativePath).stem().string();
    c->lengthSeconds = WavSeconds(full);
    return c;
}

void AudioSource::SetVolume(float v) {
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    volume_ = v;
    Record(AudioEvent::Kind::Volume, *this, clip ? clip->name : "", v);
    if (S().device) S().device->SetVolume(*this, v);
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    startReal_ = Time::realtimeSinceStartup;
    Record(AudioEvent::Kind::Play, *this, clip->name, volume_);
    if (S().device) S().device->Play(*this);
}

void AudioSource::Stop() {
    if (!playing_) return;
    playing_ = false;
    Record(AudioEvent::Kind::Stop, *this, clip ? clip->name : "", volume_);
    if (S().device) S().device->Stop(*this);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float scale) {
    if (!c) return;
    Record(AudioEvent::Kind::OneShot, *this, c->name, volume_ * scale);
    if (S().device) S().device->PlayOneShot(*this, *c, volume_ * scale);
}

bool AudioSource::IsPlaying() const {
    if (!playing_ || !clip) return false;
    if (loop) return true;
    return Time::realtimeSinceStartup - startReal_ < clip->lengthSeconds;
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}
void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() {
    if (S().device) S().device->Forget(*this);
}

void AudioSource::SetDevice(AudioDevice* d) { S().device = d; }
AudioDevice* AudioSource::Device() { return S().device; }
const std::vector<AudioEvent>& AudioSource::Recorded() { return S().record; }
void AudioSource::ClearRecord() { S().record.clear(); }

}  // namespace ps
