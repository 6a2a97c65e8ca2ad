/*
 * Turns SDL mouse, touch and key events into one pointer state and named key edges.
 * ComputeLetterbox places the game area in the drawable, and MapWindowPoint measures window points
 * against that area. StepPointer takes a state and one event and returns the next state, so the
 * caller keeps the state and clears its edges with BeginPointerFrame before each batch of events.
 */
#include "platform/backend/sdl/SdlInputMapping.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace ps {

IntRect ComputeLetterbox(int drawableWidth, int drawableHeight, float aspect) {
    if (drawableWidth <= 0 || drawableHeight <= 0) return {};
    // The negated test also catches a NaN aspect; without a usable aspect the whole drawable
    // becomes the game area.
    if (!(aspect > 0) || !std::isfinite(aspect)) return {0, 0, drawableWidth, drawableHeight};
    IntRect r{0, 0, drawableWidth, drawableHeight};
    const float drawableAspect = static_cast<float>(drawableWidth) / static_cast<float>(drawableHeight);
    if (drawableAspect > aspect) {
        // A 1920x1080 drawable with aspect 0.5625 gives 1080 * 0.5625 = 607.5, rounded to 608, and
        // x = (1920 - 608) / 2 = 656.
        r.width = std::max(1, static_cast<int>(std::lround(static_cast<float>(drawableHeight) * aspect)));
        r.x = (drawableWidth - r.width) / 2;
    } else {
        r.height = std::max(1, static_cast<int>(std::lround(static_cast<float>(drawableWidth) / aspect)));
        r.y = (drawableHeight - r.height) / 2;
    }
    return r;
}

// Scales to framebuffer pixels, flips y, subtracts the game area's corner, then scales to game
// units. With a 360x800 window, a 720x1600 drawable, game area {0, 160, 720, 1280} and game size
// 9x16, the point (180, 200) becomes pixel (360, 1200), then (360, 1040) in the area, then (4.5,
// 13). Points in the bars are not clamped.
Vec2 MapWindowPoint(Vec2 windowPoint, const PointerMapping& m) {
    const float sx = m.windowWidth > 0 ? static_cast<float>(m.drawableWidth) / static_cast<float>(m.windowWidth) : 1;
    const float sy = m.windowHeight > 0 ? static_cast<float>(m.drawableHeight) / static_cast<float>(m.windowHeight) : 1;
    const float px = windowPoint.x * sx;
    const float pyUp = static_cast<float>(m.drawableHeight) - windowPoint.y * sy;
    Vec2 p{px - static_cast<float>(m.gameArea.x), pyUp - static_cast<float>(m.gameArea.y)};
    if (m.gameSize.x > 0 && m.gameSize.y > 0 && m.gameArea.width > 0 && m.gameArea.height > 0) {
        p.x *= m.gameSize.x / static_cast<float>(m.gameArea.width);
        p.y *= m.gameSize.y / static_cast<float>(m.gameArea.height);
    }
    return p;
}

PointerState BeginPointerFrame(PointerState state) {
    state.pressed = false;
    state.released = false;
    return state;
}

namespace {

// The right and top edges are outside, so neighbouring areas would never share a point.
bool InsideGame(Vec2 p, const PointerMapping& m) {
    const float w = m.gameSize.x > 0 ? m.gameSize.x : static_cast<float>(m.gameArea.width);
    const float h = m.gameSize.y > 0 ? m.gameSize.y : static_cast<float>(m.gameArea.height);
    return p.x >= 0 && p.y >= 0 && p.x < w && p.y < h;
}

// Touch positions come as fractions of the window.
Vec2 TouchPoint(const SDL_TouchFingerEvent& f, const PointerMapping& m) {
    return MapWindowPoint(Vec2{f.x * static_cast<float>(m.windowWidth), f.y * static_cast<float>(m.windowHeight)}, m);
}

void Press(PointerState& s, Vec2 p, const PointerMapping& m, PointerState::Source source, int64_t finger) {
    // While one source holds the pointer, a second finger or a mouse click cannot take it over.
    if (s.held || !InsideGame(p, m)) return;
    s.held = true;
    s.pressed = true;
    s.position = p;
    s.source = source;
    s.finger = finger;
}

void Release(PointerState& s, Vec2 p, PointerState::Source source, int64_t finger) {
    // Only the source that pressed can release, and for touch it must be the same finger. The
    // position is not checked against the game area, so a drag that ends in the bars still
    // releases.
    if (!s.held || s.source != source || (source == PointerState::Source::Touch && s.finger != finger)) return;
    s.held = false;
    s.released = true;
    s.position = p;
    s.source = PointerState::Source::None;
}

}  // namespace

PointerState StepPointer(PointerState s, const SDL_Event& e, const PointerMapping& m) {
    using Source = PointerState::Source;
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            const Vec2 p = MapWindowPoint(Vec2{static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, m);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                Press(s, p, m, Source::Mouse, 0);
            } else {
                Release(s, p, Source::Mouse, 0);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            // The mouse moves the pointer even with no button down, but not while a finger holds
            // it.
            if (e.motion.which == SDL_TOUCH_MOUSEID || s.source == Source::Touch) break;
            s.position = MapWindowPoint(Vec2{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}, m);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            const Vec2 p = TouchPoint(e.tfinger, m);
            const int64_t finger = static_cast<int64_t>(e.tfinger.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                Press(s, p, m, Source::Touch, finger);
            } else if (e.type == SDL_FINGERUP) {
                Release(s, p, Source::Touch, finger);
            } else if (s.source == Source::Touch && s.finger == finger) {
                s.position = p;
            }
            break;
        }
        default:
            break;
    }
    return s;
}

KeyEdge MapKeyEvent(const SDL_Event& e) {
    if ((e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) || e.key.repeat) return {};
    const char* name = SDL_GetKeyName(e.key.keysym.sym);
    // SDL returns an empty string for a key without a name; that counts as no edge.
    if (!name || !*name) return {};
    return {name, e.type == SDL_KEYDOWN};
}

}  // namespace ps
