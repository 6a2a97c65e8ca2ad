// Sound files: a good WAV gives its length; a broken one is left out with one line naming it.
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

void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

// Mono 16-bit at 8000 Hz: `dataBytes` of silence, the data chunk claiming `dataSize`.
std::string Wav(uint32_t dataBytes, uint32_t dataSize, uint32_t byteRate = 16000, uint32_t fmtSize = 16) {
    std::string fmt;
    Put16(fmt, 1);
    Put16(fmt, 1);
    Put32(fmt, 8000);
    Put32(fmt, byteRate);
    Put16(fmt, 2);
    Put16(fmt, 16);
    std::string s = "RIFF";
    Put32(s, 0);
    s += "WAVEfmt ";
    Put32(s, fmtSize);
    s += fmt.substr(0, std::min<size_t>(fmtSize, fmt.size()));
    s += "data";
    Put32(s, dataSize);
    s += std::string(dataBytes, '\0');
    return s;
}

TEST(AudioClipTest, ABrokenWavIsLeftOutWithOneLineNamingIt) {
    const std::string dir = ::testing::TempDir() + "pinsmith_wav_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir + "/Sounds");
    Resources::SetDataFolder(dir);
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;  // empty: a good file
    };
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
        std::ofstream(dir + "/" + rel, std::ios::binary) << c.bytes;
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

}  // namespace
}  // namespace ps
