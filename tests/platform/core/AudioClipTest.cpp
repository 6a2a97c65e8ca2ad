// Sound files: a good WAV or Ogg Vorbis file gives its length; a broken one is left out with one
// line naming it; the browser's Ogg stands in for a WAV, also while it is still on its way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/Resources.h"

namespace ps {
namespace {

// Appends the value in the machine's own byte order. WAV and Ogg store numbers little-endian, so
// the files built here are right on a little-endian machine.
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

// Mono 16-bit at 8000 Hz: `dataBytes` of silence, the data chunk claiming `dataSize`.
std::string Wav(uint32_t dataBytes, uint32_t dataSize, uint32_t byteRate = 16000, uint32_t fmtSize = 16) {
    std::string fmt;
    // The 16 bytes in order: PCM format 1, one channel, the sample rate, the byte rate (8000 * 2 =
    // 16000), 2 bytes per sample frame and 16 bits per sample. Length is data size over byte rate,
    // so 16000 bytes last one second.
    Put16(fmt, 1);
    Put16(fmt, 1);
    Put32(fmt, 8000);
    Put32(fmt, byteRate);
    Put16(fmt, 2);
    Put16(fmt, 16);
    std::string s = "RIFF";
    // The RIFF size is left at 0 even in the good file, so a clip has to load without that field
    // being right.
    Put32(s, 0);
    s += "WAVEfmt ";
    Put32(s, fmtSize);
    // The body is cut to the size the chunk claims, so a size of 8 still leaves "data" where the
    // next chunk is expected. That case then fails for its short format and not for a misplaced
    // chunk.
    s += fmt.substr(0, std::min<size_t>(fmtSize, fmt.size()));
    s += "data";
    Put32(s, dataSize);
    s += std::string(dataBytes, '\0');
    return s;
}

TEST(AudioClipTest, ABrokenWavIsLeftOutWithOneLineNamingIt) {
    // The process id keeps test processes that run side by side out of each other's folders.
    const std::string dir = ::testing::TempDir() + "pinsmith_wav_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir + "/Sounds");
    Resources::SetDataFolder(dir);
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;  // empty: a good file
    };
    // Byte strings with zeros inside need their length spelled out (22 and 12), or std::string
    // would stop at the first zero. The "data past the end" row claims nearly 4 GB, close enough
    // to the 32-bit limit that adding it to an offset in 32 bits would wrap round.
    const Case cases[] = {
        {"good", Wav(16000, 16000), ""},
        {"empty", "", "not a RIFF/WAVE file"},
        {"text", "hello, not a sound", "not a RIFF/WAVE file"},
        {"data past the end", Wav(100, 0xFFFFFFF0u), "a chunk runs past the end of the file"},
        {"no format", std::string("RIFF\x04\x00\x00\x00WAVEdata\x02\x00\x00\x00\x00\x00", 22), "no format chunk before the data"},
        {"zero byte rate", Wav(100, 100, 0), "the format chunk is inconsistent"},
        {"short format", Wav(100, 100, 16000, 8), "the format chunk is too short"},
        {"only a header", std::string("RIFF\x00\x00\x00\x00WAVE", 12), "no sound data"},
    };
    Log::StartCapture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rel = std::string("Sounds/") + c.name + ".wav";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before Load reads them.
        std::ofstream(dir + "/" + rel, std::ios::binary) << c.bytes;
        // One capture spans all rows, so new lines are counted from here: none for a good file,
        // exactly one for a broken one.
        const size_t before = Log::Captured().size();
        auto clip = AudioClip::Load(rel);
        if (*c.why == '\0') {
            ASSERT_TRUE(clip);
            EXPECT_FLOAT_EQ(clip->lengthSeconds, 1.0f);
            EXPECT_EQ(Log::Captured().size(), before);
            continue;
        }
        EXPECT_FALSE(clip);
        ASSERT_EQ(Log::Captured().size(), before + 1);
        EXPECT_EQ(Log::Captured().back(), "Audio clip is malformed: " + rel + " (" + c.why + "); it is left out");
    }
    Log::StopCapture();
    std::filesystem::remove_all(dir);
}

// An Ogg page: header, one segment per 255 bytes of `body`, the body.
std::string OggPage(int64_t granule, const std::string& body) {
    std::string s = "OggS";
    s += '\0';
    s += '\0';
    s.append(reinterpret_cast<const char*>(&granule), 8);
    Put32(s, 1);  // stream serial
    Put32(s, 0);  // page number
    Put32(s, 0);  // checksum (the length reader does not check it)
    // Each segment length is one byte, and a value below 255 ends the packet, so a last entry is
    // needed even when it is 0. A body of 3000 bytes gives 12 segments: eleven of 255 and one of
    // 195. The count is itself one byte, which limits the body to 65024 bytes.
    const size_t segments = body.size() / 255 + 1;
    s += static_cast<char>(segments);
    for (size_t i = 0; i + 1 < segments; ++i) s += static_cast<char>(255);
    s += static_cast<char>(body.size() % 255);
    return s + body;
}

// Identification header of a mono stream at `rate`.
std::string VorbisId(uint32_t rate) {
    // The rate lands at offset 12 of the body: 7 bytes of type and name, 4 of version and 1 of
    // channel count come before it.
    std::string s = "\x01vorbis";
    Put32(s, 0);
    s += '\x01';
    Put32(s, rate);
    s += std::string(13, '\0');
    return s;
}

TEST(AudioClipTest, AnOggVorbisFileGivesItsLengthOrIsLeftOutWithTheReason) {
    const std::string dir = ::testing::TempDir() + "pinsmith_ogg_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir + "/Sounds");
    Resources::SetDataFolder(dir);
    struct Case {
        const char* name;
        std::string bytes;
        float seconds;    // for a good file
        const char* why;  // empty: a good file
    };
    // Filler that is no real Vorbis data: the length has to come from the page headers and the
    // identification header, without decoding.
    const std::string audio(3000, 'x');
    // Length is the last page's sample position over the rate: 44100 / 22050 = 2 seconds, with the
    // 20000 of the middle page passed over. A position of -1 is Ogg's mark for a page on which no
    // packet ends. The "cut short" row keeps the 28 header bytes and 12 of the 29 body bytes, so
    // the page promises more than is there.
    const Case cases[] = {
        {"two seconds", OggPage(0, VorbisId(22050)) + OggPage(20000, audio) + OggPage(44100, audio), 2.0f, ""},
        {"one page", OggPage(11025, VorbisId(22050)), 0.5f, ""},
        {"not ogg", "RIFF....WAVE", 0, "not an Ogg file"},
        {"opus", OggPage(0, "OpusHead" + std::string(20, '\0')), 0, "not Ogg Vorbis"},
        {"cut short", OggPage(0, VorbisId(22050)).substr(0, 40), 0, "the first page is cut short"},
        {"zero rate", OggPage(0, VorbisId(0)) + OggPage(100, audio), 0, "the sample rate is zero"},
        {"no position", OggPage(0, VorbisId(8000)) + OggPage(-1, audio), 0, "the last page has no sample position"},
    };
    Log::StartCapture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rel = std::string("Sounds/") + c.name + ".ogg";
        std::ofstream(dir + "/" + rel, std::ios::binary) << c.bytes;
        const size_t before = Log::Captured().size();
        auto clip = AudioClip::Load(rel);
        if (*c.why == '\0') {
            ASSERT_TRUE(clip);
            EXPECT_FLOAT_EQ(clip->lengthSeconds, c.seconds);
            EXPECT_EQ(Log::Captured().size(), before);
            continue;
        }
        EXPECT_FALSE(clip);
        ASSERT_EQ(Log::Captured().size(), before + 1);
        EXPECT_EQ(Log::Captured().back(), "Audio clip is malformed: " + rel + " (" + c.why + "); it is left out");
    }
    Log::StopCapture();
    std::filesystem::remove_all(dir);
}

// The game asks for "Sounds/x.wav"; the browser's data has x.ogg, there or still coming.
TEST(AudioClipTest, AnOggBesideAMissingWavStandsInForItAlsoWhileStillOnItsWay) {
    const std::string dir = ::testing::TempDir() + "pinsmith_oggwav_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir + "/Sounds");
    Resources::SetDataFolder(dir);
    std::ofstream(dir + "/Sounds/here.ogg", std::ios::binary) << OggPage(22050, VorbisId(22050));
    std::ofstream(dir + "/Sounds/both.wav", std::ios::binary) << Wav(16000, 16000);
    // Twice as long as both.wav (44100 / 22050 = 2 seconds), so the length as well as the path
    // shows which of the two was loaded.
    std::ofstream(dir + "/Sounds/both.ogg", std::ios::binary) << OggPage(44100, VorbisId(22050));
    // The first callback tells whether a file, given by its full path, is still on its way. It
    // says so for coming.ogg alone, which is never written to disk.
    Resources::SetFeed({[dir](const std::string& full) { return full == dir + "/Sounds/coming.ogg"; }, nullptr, nullptr});
    struct Case {
        const char* asked;
        const char* path;  // nullptr: no clip
        float seconds;
    };
    // A clip still on its way is handed out with length 0, as there is no header to read yet. That
    // differs from a missing one, which gives no clip at all.
    const Case cases[] = {
        {"Sounds/here.wav", "/Sounds/here.ogg", 1.0f},
        {"Sounds/both.wav", "/Sounds/both.wav", 1.0f},  // a WAV that is there wins
        {"Sounds/coming.wav", "/Sounds/coming.ogg", 0.0f},
        {"Sounds/coming.ogg", "/Sounds/coming.ogg", 0.0f},
        {"Sounds/gone.wav", nullptr, 0.0f},
    };
    Log::StartCapture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const size_t before = Log::Captured().size();
        auto clip = AudioClip::Load(c.asked);
        if (!c.path) {
            EXPECT_FALSE(clip);
            ASSERT_EQ(Log::Captured().size(), before + 1);
            // The line names the path the game asked for, not the .ogg that could have stood in
            // for it.
            EXPECT_EQ(Log::Captured().back(), std::string("Audio clip not found: ") + c.asked);
            continue;
        }
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->path, dir + c.path);
        // The name comes from the path asked for, so code that looks clips up by name sees no
        // difference when an Ogg stands in.
        EXPECT_EQ(clip->name, std::filesystem::path(c.asked).stem().string());
        EXPECT_FLOAT_EQ(clip->lengthSeconds, c.seconds);
        EXPECT_EQ(Log::Captured().size(), before);
    }
    Log::StopCapture();
    // The feed is shared by the whole process; left in place, it would go on answering for this
    // test's folder in later tests.
    Resources::SetFeed({});
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ps
