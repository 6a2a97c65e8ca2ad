// The debug log: text from data never makes a line of its own; ordinary lines pass unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/Log.h"
#include "platform/TextEscape.h"

namespace ps {
namespace {

// Writes awkward text through the log and checks that the capture and the file hold the same
// escaped lines, one per write. Also checks Excerpt, which shortens text and escapes it. This
// helper reads in binary and splits at newlines alone, so a stray carriage return would show up in
// the comparison.
std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(LogTest, TextWithLineBreaksStaysOnOneLineOfEverySink) {
    const std::string path = ::testing::TempDir() + "pinsmith_log_" + std::to_string(::getpid()) + ".txt";
    std::remove(path.c_str());
    ASSERT_TRUE(Log::OpenFile(path));
    Log::StartCapture();
    Log::Write(" Caption: Doctor\n[12.000] --- Fin Load Stage Data");
    // The byte pairs and triples are UTF-8 for U+0085, U+2028 and U+2029, which can also break a
    // line; the Korean text below must pass untouched.
    Log::Write(" Caption: a\rb\x1b[31m\x7f \xc2\x85 \xe2\x80\xa8 \xe2\x80\xa9 \t");
    Log::Write(" Caption: 선생님, 도와주세요... C:\\path \"quoted\"");
    Log::StopCapture();
    Log::OpenFile("");
    const std::vector<std::string> expected = {
        " Caption: Doctor\\n[12.000] --- Fin Load Stage Data",
        " Caption: a\\rb\\x1b[31m\\x7f \\u0085 \\u2028 \\u2029 \\t",
        " Caption: 선생님, 도와주세요... C:\\path \"quoted\"",
    };
    EXPECT_EQ(Log::Captured(), expected);
    const std::vector<std::string> file = LinesOf(path);
    ASSERT_EQ(file.size(), expected.size());
    // Only the file puts a time before each line; the capture holds the bare text.
    for (size_t i = 0; i < file.size(); ++i) EXPECT_EQ(file[i], "[0.000] " + expected[i]);
    std::remove(path.c_str());
}

TEST(LogTest, AnExcerptIsCutAtACharacterBoundaryAndSaysHowLong) {
    EXPECT_EQ(Excerpt("short"), "short");
    EXPECT_EQ(Excerpt(std::string(100, 'a'), 10), "aaaaaaaaaa... (100 bytes)");
    // "é" is two bytes; a cut after its first byte backs up before it.
    EXPECT_EQ(Excerpt("abcdefghi\xc3\xa9xyz", 10), "abcdefghi... (14 bytes)");
    // Three bytes are well under 80, so no length is added, but the newline is still escaped.
    EXPECT_EQ(Excerpt("a\nb", 80), "a\\nb");
}

}  // namespace
}  // namespace ps
