// Reading data files: only regular files under their cap, never blocking on a pipe, never
// reading a huge file; JSON nesting measured before any parser sees it; folder walks that
// skip what they cannot examine.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/DataFile.h"
#include "support/SceneTest.h"

namespace ps {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own, named after the process, on top of what SceneTest
// sets up.
class DataFileTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        dir_ = fs::path(::testing::TempDir()) / ("pinsmith_datafile_" + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id would otherwise add its files to
        // the test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code, remove_all reports failure without throwing, so SceneTest::TearDown
        // still runs.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        SceneTest::TearDown();
    }

public:
    // Public because the case tables' lambdas reach these through a DataFileTest reference;
    // protected access from a TEST_F body, which belongs to a derived class, does not cover that.
    std::string At(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(At(name), std::ios::binary) << text; }

    fs::path dir_;
};

TEST_F(DataFileTest, ReadsOnlyRegularFilesUnderTheirCap) {
    struct Case {
        const char* name;
        // Builds whatever should stand at "f", the one path each row reads.
        std::function<void(DataFileTest&)> make;
        size_t cap;
        DataFileRead result;
        const char* why;
        const char* bytes;
    };
    // The cap is inclusive: 8 bytes pass under a cap of 8 and 9 are refused. A missing file is a
    // result of its own with no reason given, while a refusal says why. Links are followed, so the
    // outcome depends on what they lead to.
    const Case cases[] = {
        {"small file", [](DataFileTest& t) { t.Write("f", "{\"a\":1}"); }, 64, DataFileRead::Ok, "", "{\"a\":1}"},
        {"exactly the cap", [](DataFileTest& t) { t.Write("f", "12345678"); }, 8, DataFileRead::Ok, "", "12345678"},
        {"empty file", [](DataFileTest& t) { t.Write("f", ""); }, 8, DataFileRead::Ok, "", ""},
        {"one byte over the cap", [](DataFileTest& t) { t.Write("f", "123456789"); }, 8, DataFileRead::Refused, "larger than 8 bytes", ""},
        {"no such file", [](DataFileTest&) {}, 64, DataFileRead::Missing, "", ""},
        {"a folder", [](DataFileTest& t) { fs::create_directory(t.At("f")); }, 64, DataFileRead::Refused, "not a regular file", ""},
        // Opening a pipe with no writer would wait for ever.
        {"a pipe", [](DataFileTest& t) { ASSERT_EQ(::mkfifo(t.At("f").c_str(), 0644), 0); }, 64, DataFileRead::Refused,
         "not a regular file", ""},
        {"a link to itself", [](DataFileTest& t) { fs::create_symlink("f", t.At("f")); }, 64, DataFileRead::Refused,
         "Too many levels of symbolic links", ""},
        {"a link to a small file", [](DataFileTest& t) { t.Write("g", "ok"); fs::create_symlink("g", t.At("f")); }, 64,
         DataFileRead::Ok, "", "ok"},
        // A sparse file of 2 GB: refused by its size, nothing read.
        {"2 GB sparse", [](DataFileTest& t) { t.Write("f", ""); fs::resize_file(t.At("f"), uintmax_t(2) << 30); },
         size_t(64) << 10, DataFileRead::Refused, "larger than 64 KB", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share the name "f", and creating a folder, pipe or link fails where something
        // already exists, so the folder is emptied first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(*this);
        // Starting from "stale" shows that the output is cleared when nothing is read, so a caller
        // cannot take old contents for the file's.
        std::string out = "stale", why;
        EXPECT_EQ(ReadDataFile(At("f"), c.cap, out, why), c.result);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(out, c.bytes);
    }
}

TEST_F(DataFileTest, CapsAreWrittenInTheirLargestWholeUnit) {
    EXPECT_EQ(CapText(size_t(64) << 10), "64 KB");
    EXPECT_EQ(CapText(size_t(32) << 20), "32 MB");
    // 1536 bytes are one and a half KB, which is no whole number, so the text falls back to bytes.
    EXPECT_EQ(CapText(1536), "1536 bytes");
    EXPECT_EQ(CapText(8), "8 bytes");
}

TEST_F(DataFileTest, JsonNestingCountsArraysAndObjectsOutsideStrings) {
    struct Case {
        std::string text;
        int max;
        bool deeper;
    };
    // The limit is the deepest level still allowed. In the fourth row two objects, an array and
    // the inner object make 4 levels, one more than 3. In the escape rows "\\" is a complete
    // string holding one backslash; taking its closing quote as escaped would hide the brackets
    // after it and miss the third level of the second such row.
    const Case cases[] = {
        {"[[1]]", 2, false},
        {"[[[1]]]", 2, true},
        {R"({"a":{"b":[]}})", 3, false},
        {R"({"a":{"b":[{}]}})", 3, true},
        {R"(["[[[[", "{{{{"])", 1, false},       // brackets inside strings
        {R"(["\"[[[[", "\\", [1]])", 2, false},  // escaped quotes and backslashes end where they should
        {R"(["\"[[[[", "\\", [[1]]])", 2, true},
        {"]]]][[", 2, false},                   // stray closers do not make room for more
        {std::string(20000, '[') + std::string(20000, ']'), 64, true},
        {std::string(64, '[') + std::string(64, ']'), 64, false},
    };
    for (const Case& c : cases) {
        // Two of the texts are long runs of brackets, one of 40000 characters, so the trace shows
        // only the start.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(JsonNestsDeeper(c.text, c.max), c.deeper);
    }
    EXPECT_EQ(JsonDepthWhy(), "JSON nests deeper than 64 levels");
}

TEST_F(DataFileTest, FolderWalksSkipWhatTheyCannotExamineWithOneLineOnce) {
    Write("b.json", "{}");
    Write("a.json", "{}");
    Write("notes.txt", "");
    fs::create_symlink("loop.json", At("loop.json"));
    fs::create_symlink("missing-target", At("dangling.json"));
    ASSERT_EQ(::mkfifo(At("pipe.json").c_str(), 0644), 0);
    fs::create_directory(At("folder.json"));
    // Written as b then a but expected as a then b: the list has to be sorted, since a directory
    // may be walked in any order.
    const std::vector<std::string> want = {"a.json", "b.json"};
    // The lines show the label "Data" passed as the third argument, not the real folder's path.
    const char* loop = " Data folder: skipped Data/loop.json: cannot be read (Too many levels of symbolic links)";
    const char* dangling = " Data folder: skipped Data/dangling.json: cannot be read (No such file or directory)";
    // The second walk meets the same two bad links; the counts must stay at 1, so a folder listed
    // again and again does not fill the log.
    for (int walk = 0; walk < 2; ++walk) {
        EXPECT_EQ(ListDataFiles(dir_.string(), ".json", "Data"), want);
        EXPECT_EQ(LoggedCount(loop), 1);
        EXPECT_EQ(LoggedCount(dangling), 1);
    }
    int skipped = 0;  // only what cannot be examined is reported: not the pipe, folder or other names
    for (const std::string& line : Log::Captured()) skipped += line.find("skipped") != std::string::npos;
    EXPECT_EQ(skipped, 2) << ::testing::PrintToString(Log::Captured());

    EXPECT_TRUE(ListDataFiles(At("no-such-folder"), ".json", "Data").empty());
    // Here the folder itself is a link that never resolves; like a missing folder it gives an
    // empty list and no exception.
    fs::create_symlink("self", At("self"));
    EXPECT_TRUE(ListDataFiles(At("self"), ".json", "Data").empty());
}

}  // namespace
}  // namespace ps
