// Input scripts: what a good script feeds in, and one bounded, readable error per bad script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/InputScript.h"

namespace ps {
namespace {

// Parses script text, or loads it from a path, and checks either the events that come out or the
// whole error message. Good input must give its events in file order, with their kind, position,
// name and line number. Refused text must leave no events, and its message must name the line and
// quote it in printable, shortened form. Loading adds errors of its own for paths that give no
// usable text.
TEST(InputScriptTest, ReadsEveryKindOfEventInOrder) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse("# comment\n0.5 tap\r\n1 tap 100 200\n2 press 3 4\n2 release 3 4\n3 key Escape\n4 click Next\n", &error)) << error;
    const auto& ev = s.Events();
    ASSERT_EQ(ev.size(), 6u);
    EXPECT_FALSE(ev[0].hasPos);
    EXPECT_EQ(ev[1].pos, Vec2(100, 200));
    EXPECT_EQ(ev[3].kind, ScriptEvent::Kind::Release);
    EXPECT_EQ(ev[4].name, "Escape");
    EXPECT_EQ(ev[5].kind, ScriptEvent::Kind::Click);
    EXPECT_EQ(ev[5].line, 7);
}

TEST(InputScriptTest, ABadLineIsNamedQuotedEscapedAndCut) {
    // 20 << 20 is 20971520 bytes, so with "1 tap " the line has 20971526; the error may quote just
    // the first 80 and then that total.
    const std::string longLine = "1 tap " + std::string(20 << 20, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Times may repeat, as the press and release at 2 above do, but not fall: 0.5 after 1 is
    // refused. 1e39 is a valid double but passes the largest float, about 3.4e38.
    const Case cases[] = {
        {"no number", "soon tap\n", "input script line 1: time is not a number of seconds: 'soon tap'"},
        {"negative time", "-1 tap\n", "input script line 1: time is not a number of seconds: '-1 tap'"},
        {"out of order", "1 tap\n0.5 tap\n", "input script line 2: time is earlier than the line before: '0.5 tap'"},
        {"no event", "1\n", "input script line 1: no event: '1'"},
        {"press needs a position", "1 press 3\n", "input script line 1: press takes x y: '1 press 3'"},
        {"a position beyond float", "1 tap 1e39 5\n", "input script line 1: tap takes no position or x y: '1 tap 1e39 5'"},
        {"key takes one name", "1 key\n", "input script line 1: key takes one name: '1 key'"},
        {"control bytes", std::string("1 t\x1b[2Jap\x01\n", 12),
         "input script line 1: unknown event 't\\x1b[2Jap\\x01': '1 t\\x1b[2Jap\\x01'"},
        {"a 20 MB line", longLine, "input script line 1: tap takes no position or x y: '" + longLine.substr(0, 80) + "... (" +
                                       std::to_string(longLine.size()) + " bytes)'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputScript s;
        std::string error;
        EXPECT_FALSE(s.Parse(c.text, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(s.Events().empty());
    }
}

TEST(InputScriptTest, AFolderOrAMissingFileIsNotAnEmptyScript) {
    const std::string dir = ::testing::TempDir() + "pinsmith_script_dir_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    InputScript s;
    std::string error;
    EXPECT_FALSE(s.Load(dir, &error));
    EXPECT_EQ(error, "input script '" + dir + "' is a folder");
    EXPECT_FALSE(s.Load(dir + "/none.txt", &error));
    EXPECT_EQ(error, "input script '" + dir + "/none.txt' cannot be read");
    // A device that never ends is cut off rather than read until memory runs out.
    EXPECT_FALSE(s.Load("/dev/zero", &error));
    EXPECT_EQ(error, "input script '/dev/zero' is larger than 64 MB");
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // reads it.
    std::ofstream(dir + "/ok.txt") << "0.5 tap\n";
    EXPECT_TRUE(s.Load(dir + "/ok.txt", &error)) << error;
    EXPECT_EQ(s.Events().size(), 1u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ps
