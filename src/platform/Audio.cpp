/*
 * Reads the length of WAV and Ogg Vorbis clips straight from their headers, without decoding
 * sound, and keeps the play state of sources. Load picks the file, reads its bytes and hands them
 * to the parser for its extension. A source's calls update its own state, then go to the record if
 * one is running and to the device if one is installed. Device and record are shared by all
 * sources through S(), so a source behaves the same with neither present.
 */
#include "platform/Audio.h"

#include <algorithm>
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
    bool recording = false;  // only tests record
    std::vector<AudioEvent> record;
};
AudioState& S() {
    // Allocated once and not deleted, so the state is still there for sources destroyed during
    // program exit.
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
    // Walks the chunks for as long as an id and a size, 8 bytes together, still fit. Chunks other
    // than format and data are skipped.
    while (at + 8 <= fileSize) {
        const char* id = bytes.data() + at;
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        at += 8;
        // The loop condition keeps `at` within the file, so the subtraction cannot wrap; adding
        // size to `at` in 32 bits could.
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
            // The byte rate must equal sample rate times block size, as in 44100 * 4 = 176400. The
            // product is taken in 64 bits so that large header values cannot overflow into a
            // match. The zero checks also keep the later division by byteRate sound.
            if (channels == 0 || rate == 0 || bits == 0 || blockAlign == 0 ||
                uint64_t(byteRate) != uint64_t(rate) * blockAlign) {
                why = "the format chunk is inconsistent";
                return false;
            }
        } else if (std::memcmp(id, "data", 4) == 0) {
            // Still zero means no format chunk came first, and the length could not be worked out.
            if (byteRate == 0) {
                why = "no format chunk before the data";
                return false;
            }
            // For example, 352800 bytes at 176400 bytes per second make 2 seconds. The first data
            // chunk settles the length.
            seconds = static_cast<float>(double(size) / double(byteRate));
            return true;
        }
        // RIFF pads chunks to an even size without counting the pad byte: a chunk of 5 bytes takes
        // up 6.
        at += uint64_t(size) + (size & 1);
    }
    why = "no sound data";
    return false;
}

// Seconds of sound in an Ogg Vorbis file's bytes: the last page's granule position (samples)
// over the rate in the identification header. False with the reason when either cannot be read.
bool OggSeconds(const std::string& bytes, float& seconds, std::string& why) {
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 27 || std::memcmp(head, "OggS", 4) != 0) {
        why = "not an Ogg file";
        return false;
    }
    // A page header is 27 bytes and its segment table; the identification packet follows.
    const size_t packet = 27 + size_t(head[26]);
    // The 16 bytes are the packet type and "vorbis" (7), the version (4), the channel count (1)
    // and the sample rate (4), which is why the rate is read at offset 12. With a single table
    // entry the packet starts at byte 28.
    if (packet + 16 > bytes.size()) {
        why = "the first page is cut short";
        return false;
    }
    if (head[packet] != 1 || std::memcmp(head + packet + 1, "vorbis", 6) != 0) {
        why = "not Ogg Vorbis";
        return false;
    }
    uint32_t rate = 0;
    std::memcpy(&rate, head + packet + 12, 4);
    if (rate == 0) {
        why = "the sample rate is zero";
        return false;
    }
    // The check at the top found "OggS" at byte 0, so this search always finds a match; in a
    // one-page file it is that first page. The granule position takes bytes 6 to 13 of the page
    // header, hence the 14.
    const size_t last = bytes.rfind("OggS");
    if (last + 14 > bytes.size()) {
        why = "no last page";
        return false;
    }
    int64_t samples = 0;
    std::memcpy(&samples, bytes.data() + last + 6, 8);
    // Ogg uses -1 for a page on which no packet ends.
    if (samples < 0) {
        why = "the last page has no sample position";
        return false;
    }
    // For example, 96000 samples at 48000 per second make 2 seconds.
    seconds = static_cast<float>(double(samples) / double(rate));
    return true;
}

void Record(AudioEvent::Kind kind, const AudioSource& src, const std::string& clip, float volume) {
    if (!S().recording) return;
    S().record.push_back({Time::realtimeSinceStartup, kind, src.gameObject() ? src.gameObject()->name : "", clip, volume});
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::Load(const std::string& relativePath) {
    std::string rel = relativePath;
    std::error_code ec;
    // The browser's data carries each WAV file as Ogg Vorbis beside where it would be.
    const std::filesystem::path asked(relativePath);
    // The .ogg name is taken only if that file exists or is still being fetched. Otherwise the
    // .wav name stays, and the read below reports it as missing or pending.
    if (asked.extension() == ".wav" && !std::filesystem::exists(Resources::PathOf(rel), ec)) {
        const std::string ogg = std::filesystem::path(asked).replace_extension(".ogg").generic_string();
        if (std::filesystem::exists(Resources::PathOf(ogg), ec) || Resources::Pending(ogg)) rel = ogg;
    }
    const std::string full = Resources::PathOf(rel);
    auto c = std::make_shared<AudioClip>();
    c->path = full;
    // Taken from the path asked for, so "Sounds/tap.wav" is named "tap" whichever file supplies
    // the sound.
    c->name = asked.stem().string();
    std::string bytes, why;
    switch (ReadDataFile(full, DataFileCap::kSound, bytes, why)) {
        case DataFileRead::Ok: break;
        case DataFileRead::Missing:
            // Still being fetched: the clip is read when it first plays; its length is not known yet.
            if (Resources::Pending(rel)) return c;
            Log::Write("Audio clip not found: " + relativePath);
            return nullptr;
        case DataFileRead::Refused:
            Log::Write("Audio clip cannot be read: " + rel + " (" + why + "); it is left out");
            return nullptr;
    }
    float seconds = 0;
    const bool ogg = std::filesystem::path(rel).extension() == ".ogg";
    if (!(ogg ? OggSeconds(bytes, seconds, why) : WavSeconds(bytes, seconds, why))) {
        Log::Write("Audio clip is malformed: " + rel + " (" + why + "); it is left out");
        return nullptr;
    }
    c->lengthSeconds = seconds;
    return c;
}

void AudioSource::SetVolume(float v) {
    // Written as a negation so that NaN, which fails every comparison, becomes 0 too.
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    volume_ = v;
    Record(AudioEvent::Kind::Volume, *this, clip ? clip->name : "", v);
    if (S().device) S().device->SetVolume(*this, v);
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    // Calling this on a playing source restarts its clock. Real time is used, so a changed time
    // scale does not affect when IsPlaying ends.
    startReal_ = Time::realtimeSinceStartup;
    Record(AudioEvent::Kind::Play, *this, clip->name, volume_);
    if (S().device) S().device->Play(*this);
}

void AudioSource::Stop() {
    // The flag is not cleared when a clip runs out, so the first Stop after a natural end is still
    // recorded and passed on; a second one does nothing.
    if (!playing_) return;
    playing_ = false;
    Record(AudioEvent::Kind::Stop, *this, clip ? clip->name : "", volume_);
    if (S().device) S().device->Stop(*this);
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& c, float scale) {
    if (!c) return;
    // One-shots leave playing_ and the source's own clip alone, so IsPlaying does not report them
    // and Stop does nothing for a source that has played only one-shots.
    Record(AudioEvent::Kind::OneShot, *this, c->name, volume_ * scale);
    if (S().device) S().device->PlayOneShot(*this, *c, volume_ * scale);
}

bool AudioSource::IsPlaying() const {
    if (!playing_ || !clip) return false;
    if (loop) return true;
    // While a pending clip's length is 0, a source that does not loop reports false straight away.
    return Time::realtimeSinceStartup - startReal_ < clip->lengthSeconds;
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}
void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() {
    // The device gets the source by reference, so it must let go before the object disappears.
    if (S().device) S().device->Forget(*this);
}

void AudioSource::SetDevice(AudioDevice* d) { S().device = d; }
AudioDevice* AudioSource::Device() { return S().device; }
const std::vector<AudioEvent>& AudioSource::Recorded() { return S().record; }
void AudioSource::ClearRecord() { S().record.clear(); }
void AudioSource::StartRecord() {
    S().record.clear();
    S().recording = true;
}
void AudioSource::StopRecord() {
    S().recording = false;
    std::vector<AudioEvent>().swap(S().record);  // lets go of the memory too
}

}  // namespace ps
