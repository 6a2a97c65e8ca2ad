#include "platform/Audio.h"

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "platform/DataFile.h"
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

// Seconds of sound in a RIFF/WAVE file's bytes, or false with the reason. Chunk sizes come
// from the file, so every one is checked against what the file holds.
bool WavSeconds(const std::string& bytes, float& seconds, std::string& why) {
    const uint64_t fileSize = bytes.size();
    if (fileSize < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        why = "not a RIFF/WAVE file";
        return false;
    }
    uint32_t byteRate = 0;
    uint64_t at = 12;
    while (at + 8 <= fileSize) {
        const char* id = bytes.data() + at;
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        at += 8;
        if (uint64_t(size) > fileSize - at) {
            why = "a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16) {
                why = "the format chunk is too short";
                return false;
            }
            const char* fmt = bytes.data() + at;
            uint16_t channels = 0, blockAlign = 0, bits = 0;
            uint32_t rate = 0;
            std::memcpy(&channels, fmt + 2, 2);
            std::memcpy(&rate, fmt + 4, 4);
            std::memcpy(&byteRate, fmt + 8, 4);
            std::memcpy(&blockAlign, fmt + 12, 2);
            std::memcpy(&bits, fmt + 14, 2);
            if (channels == 0 || rate == 0 || bits == 0 || blockAlign == 0 ||
                uint64_t(byteRate) != uint64_t(rate) * blockAlign) {
                why = "the format chunk is inconsistent";
                return false;
            }
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (byteRate == 0) {
                why = "no format chunk before the data";
                return false;
            }
            seconds = static_cast<float>(double(size) / double(byteRate));
            return true;
        }
        at += uint64_t(size) + (size & 1);
    }
    why = "no sound data";
    return false;
}

void Record(AudioEvent::Kind kind, const AudioSource& src, const std::string& clip, float volume) {
    S().record.push_back({Time::realtimeSinceStartup, kind, src.gameObject() ? src.gameObject()->name : "", clip, volume});
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& relativePath) {
    const std::string full = Resources::PathOf(relativePath);
    std::string bytes, why;
    switch (ReadDataFile(full, DataFileCap::kSound, bytes, why)) {
        case DataFileRead::Ok: break;
        case DataFileRead::Missing:
            Log::Write("Audio clip not found: " + relativePath);
            return nullptr;
        case DataFileRead::Refused:
            Log::Write("Audio clip cannot be read: " + relativePath + " (" + why + "); it is left out");
            return nullptr;
    }
    float seconds = 0;
    if (!WavSeconds(bytes, seconds, why)) {
        Log::Write("Audio clip is malformed: " + relativePath + " (" + why + "); it is left out");
        return nullptr;
    }
    auto c = std::make_shared<AudioClip>();
    c->path = full;
    c->name = std::filesystem::path(relativePath).stem().string();
    c->lengthSeconds = seconds;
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
