/*
 * Checks how window sizes and SDL events turn into a letterboxed game area, a pointer state and
 * key edges, using events built by hand and no window. Feed folds a list of events through
 * StepPointer, and the state it returns is handed on to the next call, so a test spells out its
 * frames one after another. BeginPointerFrame marks the start of a frame: it drops the press and
 * release edges while a hold carries over, so it has to come before that frame's events. The
 * pointer tests share WideWindow, in which the window centre (500, 640) is game point (360, 640).
 */
#include "platform/backend/sdl/SdlInputMapping.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace ps {
namespace {

// A 1000x1280 window over a 9:16 game: 720 wide bars of 140 left and right.
PointerMapping WideWindow() {
    // gameSize keeps its default here, so mapped points come out in pixels of the game area, and
    // equal window and drawable sizes make the scale between them 1.
    PointerMapping m;
    m.windowWidth = m.drawableWidth = 1000;
    m.windowHeight = m.drawableHeight = 1280;
    m.gameArea = ComputeLetterbox(1000, 1280, 9.0f / 16.0f);
    return m;
}

SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union whose motion and button members lay out their fields differently, so
    // only the member that belongs to the type may be filled. The button's state field stays 0
    // even for a press: the event type alone tells down from up.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        e.button.which = which;
    }
    return e;
}

// x and y are fractions of the window from its top left, as SDL reports touches, not pixels: 0.5,
// 0.5 in WideWindow is the window point (500, 640).
SDL_Event Finger(Uint32 type, float x, float y, SDL_FingerID finger, SDL_TouchID touch = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.fingerId = finger;
    e.tfinger.touchId = touch;
    return e;
}

// Does not start a frame itself, so edges from an earlier Feed stay set unless the caller passes
// the state through BeginPointerFrame first.
PointerState Feed(PointerState s, const std::vector<SDL_Event>& events, const PointerMapping& m) {
    for (const SDL_Event& e : events) s = StepPointer(s, e, m);
    return s;
}

TEST(LetterboxTest, FitsTheAspectAndCentres) {
    struct Case {
        int w, h;
        IntRect expected;
    };
    // The landscape case pins the rounding: 1080 * 9 / 16 = 607.5 becomes 608, which leaves (1920
    // - 608) / 2 = 656 on the left. A zero width must give an empty rectangle.
    const Case cases[] = {
        {720, 1280, {0, 0, 720, 1280}},    // exact
        {1000, 1280, {140, 0, 720, 1280}}, // too wide: bars left and right
        {720, 1600, {0, 160, 720, 1280}},  // too tall: bars top and bottom
        {1920, 1080, {656, 0, 608, 1080}}, // landscape monitor
        {0, 100, {0, 0, 0, 0}},            // minimised
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeLetterbox(c.w, c.h, 9.0f / 16.0f), c.expected) << c.w << "x" << c.h;
    }
}

TEST(PointerMappingTest, WindowPointsBecomeGamePixelsFromTheBottomLeft) {
    const PointerMapping m = WideWindow();
    EXPECT_EQ(MapWindowPoint({140, 1280}, m), Vec2(0, 0));
    EXPECT_EQ(MapWindowPoint({860, 0}, m), Vec2(720, 1280));
    EXPECT_EQ(MapWindowPoint({500, 640}, m), Vec2(360, 640));

    // A high-DPI window: window units are half the framebuffer pixels.
    PointerMapping hi = m;
    // Only the window size shrinks; the drawable stays 1000x1280. The point (250, 320) is
    // therefore doubled to (500, 640) before the 140 pixel bar is taken off.
    hi.windowWidth = 500;
    hi.windowHeight = 640;
    EXPECT_EQ(MapWindowPoint({250, 320}, hi), Vec2(360, 640));

    // A fixed game size scales the game area's pixels.
    PointerMapping fixed = m;
    // The game area is still 720 pixels wide, so 360 pixels into it becomes 360 * 360 / 720 = 180.
    fixed.gameSize = {360, 640};
    EXPECT_EQ(MapWindowPoint({500, 640}, fixed), Vec2(180, 320));
}

TEST(PointerMappingTest, PressHoldReleaseEdgesLastOneFrame) {
    const PointerMapping m = WideWindow();
    PointerState s;

    s = Feed(BeginPointerFrame(s), {Mouse(SDL_MOUSEBUTTONDOWN, 500, 640)}, m);
    EXPECT_TRUE(s.held);
    EXPECT_TRUE(s.pressed);
    EXPECT_FALSE(s.released);
    EXPECT_EQ(s.position, Vec2(360, 640));

    // Window y grows downwards and game y upwards, so moving from 640 to 630 raises the game y to
    // 1280 - 630 = 650.
    s = Feed(BeginPointerFrame(s), {Mouse(SDL_MOUSEMOTION, 510, 630)}, m);
    EXPECT_TRUE(s.held);
    EXPECT_FALSE(s.pressed);
    EXPECT_EQ(s.position, Vec2(370, 650));

    s = Feed(BeginPointerFrame(s), {Mouse(SDL_MOUSEBUTTONUP, 520, 620)}, m);
    EXPECT_FALSE(s.held);
    EXPECT_TRUE(s.released);
    EXPECT_EQ(s.position, Vec2(380, 660));

    s = BeginPointerFrame(s);
    EXPECT_FALSE(s.pressed || s.released || s.held);
}

TEST(PointerMappingTest, TapWithinOneFrameReportsBothEdges) {
    const PointerMapping m = WideWindow();
    for (bool touch : {false, true}) {
        const std::vector<SDL_Event> tap =
            touch ? std::vector<SDL_Event>{Finger(SDL_FINGERDOWN, 0.5f, 0.5f, 7), Finger(SDL_FINGERUP, 0.5f, 0.5f, 7)}
                  : std::vector<SDL_Event>{Mouse(SDL_MOUSEBUTTONDOWN, 500, 640), Mouse(SDL_MOUSEBUTTONUP, 500, 640)};
        // Both edges must survive in one state although held is already false again; code that
        // looked at held alone would miss such a tap.
        const PointerState s = Feed(BeginPointerFrame({}), tap, m);
        EXPECT_TRUE(s.pressed) << touch;
        EXPECT_TRUE(s.released) << touch;
        EXPECT_FALSE(s.held) << touch;
        EXPECT_EQ(s.position, Vec2(360, 640)) << touch;
    }
}

TEST(PointerMappingTest, MouseAndTouchShareOnePointerWithoutCountingTwice) {
    const PointerMapping m = WideWindow();
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        bool held, pressed;
    };
    // The events of a row run as one frame, so pressed stays true after the later events in the
    // last two rows. Those rows also contain an up event, yet released must stay false because it
    // comes from a pointer that does not own the hold.
    const Case cases[] = {
        {"other mouse buttons do nothing", {Mouse(SDL_MOUSEBUTTONDOWN, 500, 640, SDL_BUTTON_RIGHT)}, false, false},
        {"mouse synthesised from a touch is dropped",
         {Mouse(SDL_MOUSEBUTTONDOWN, 500, 640, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)}, false, false},
        {"touch synthesised from the mouse is dropped", {Finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1, SDL_MOUSE_TOUCHID)},
         false, false},
        {"a press in the black bar is ignored", {Mouse(SDL_MOUSEBUTTONDOWN, 50, 640)}, false, false},
        {"a second finger does not release the first",
         {Finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1), Finger(SDL_FINGERDOWN, 0.6f, 0.5f, 2),
          Finger(SDL_FINGERUP, 0.6f, 0.5f, 2)},
         true, true},
        {"the mouse cannot release a finger's hold",
         {Finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1), Mouse(SDL_MOUSEBUTTONUP, 500, 640)}, true, true},
    };
    for (const Case& c : cases) {
        const PointerState s = Feed({}, c.events, m);
        EXPECT_EQ(s.held, c.held) << c.name;
        EXPECT_EQ(s.pressed, c.pressed) << c.name;
        EXPECT_FALSE(s.released) << c.name;
    }
}

TEST(PointerMappingTest, OnlyTheHoldingFingerMovesThePointer) {
    const PointerMapping m = WideWindow();
    PointerState s = Feed({}, {Finger(SDL_FINGERDOWN, 0.5f, 0.5f, 1)}, m);
    s = Feed(s, {Finger(SDL_FINGERMOTION, 0.9f, 0.9f, 2), Mouse(SDL_MOUSEMOTION, 0, 0)}, m);
    EXPECT_EQ(s.position, Vec2(360, 640));
    // A quarter of the way down is window y 320, so game y is 1280 - 320 = 960.
    s = Feed(s, {Finger(SDL_FINGERMOTION, 0.5f, 0.25f, 1)}, m);
    EXPECT_EQ(s.position, Vec2(360, 960));
}

TEST(KeyMappingTest, KeysByNameWithoutRepeats) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    KeyEdge k = MapKeyEvent(e);
    EXPECT_EQ(k.name, "Escape");
    EXPECT_TRUE(k.down);

    // An empty name is how MapKeyEvent says there is no key edge; a held key's repeats must not
    // look like new presses.
    e.key.repeat = 1;
    EXPECT_TRUE(MapKeyEvent(e).name.empty());

    e.type = SDL_KEYUP;
    e.key.repeat = 0;
    e.key.keysym.sym = SDLK_SPACE;
    k = MapKeyEvent(e);
    EXPECT_EQ(k.name, "Space");
    EXPECT_FALSE(k.down);

    SDL_Event motion = Mouse(SDL_MOUSEMOTION, 1, 1);
    EXPECT_TRUE(MapKeyEvent(motion).name.empty());
}

}  // namespace
}  // namespace ps
