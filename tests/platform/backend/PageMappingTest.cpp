// The browser build's vibration patterns and safe area.
#include <gtest/gtest.h>

#include "platform/backend/PageMapping.h"

namespace ps {
namespace {

// OnOffPattern turns timed steps into durations that alternate buzz, pause, buzz. An amplitude
// counts only as zero or not, so 40 and 255 both come out as a plain buzz.
TEST(PageMappingTest, VibrationPatternsBecomeOnOffLists) {
    struct Case {
        const char* name;
        std::vector<int> timings, amplitudes, expected;
    };
    // A step of zero length leaves no slot behind, so the success pattern starts straight at its
    // first 20. A real pause at the start needs a zero-length buzz before it, as in {0, 30, 50},
    // or the 30 would be read as a buzz.
    const Case cases[] = {
        // The game's success pattern: a pause, a light buzz, a pause, a strong one.
        {"success pattern", {0, 20, 20, 80}, {0, 40, 0, 255}, {20, 20, 80}},
        {"leading pause", {30, 50}, {0, 255}, {0, 30, 50}},
        {"neighbouring buzzes merge", {20, 30, 10}, {100, 200, 0}, {50}},
        {"neighbouring pauses merge", {10, 5, 5, 10}, {255, 0, 0, 255}, {10, 10, 10}},
        {"trailing pause dropped", {40, 60}, {255, 0}, {40}},
        {"missing amplitudes buzz", {25, 15}, {}, {40}},
        {"negative and zero steps skipped", {-5, 0, 30}, {255, 255, 255}, {30}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(OnOffPattern(c.timings, c.amplitudes), c.expected) << c.name;
}

// The scale is game size over box size, 720 / 360 = 2: a bottom inset of 17 becomes y 34, a top
// one of 44 takes off 88, and 1280 - 122 = 1158 stays. An empty box gives no scale and yields the
// whole screen.
TEST(PageMappingTest, SafeAreaInsetsScaleIntoGamePixelsFromTheBottomLeft) {
    struct Case {
        const char* name;
        float boxW, boxH, left, bottom, right, top;
        Rect expected;
    };
    // A 720 x 1280 game drawn into a 360 x 640 CSS box: two game pixels a CSS pixel.
    const Case cases[] = {
        {"no insets", 360, 640, 0, 0, 0, 0, {0, 0, 720, 1280}},
        {"notch on top, bar below", 360, 640, 0, 17, 0, 44, {0, 34, 720, 1280 - 34 - 88}},
        {"landscape cut-outs at the sides", 360, 640, 30, 0, 10, 0, {60, 0, 720 - 80, 1280}},
        {"insets larger than the box are clamped", 360, 640, 500, 0, 500, 0, {720, 0, 0, 1280}},
        {"negative insets count as none", 360, 640, -5, -5, -5, -5, {0, 0, 720, 1280}},
        {"no box yet", 0, 0, 10, 10, 10, 10, {0, 0, 720, 1280}},
    };
    for (const Case& c : cases) {
        const Rect r = SafeAreaOf(720, 1280, c.boxW, c.boxH, c.left, c.bottom, c.right, c.top);
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(r.width, c.expected.width) << c.name;
        EXPECT_FLOAT_EQ(r.height, c.expected.height) << c.name;
    }
}

}  // namespace
}  // namespace ps
