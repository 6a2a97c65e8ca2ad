// Pure mapping of SDL events to the engine's input: one primary pointer fed by mouse button 1
// and the first finger down, and keys by name. No SDL state is read, so tests can feed
// hand-made events.
#pragma once
#include <cstdint>
#include <string>

#include "platform/backend/sdl/RenderTypes.h"

union SDL_Event;

namespace ps {

/// Where the game sits in the window; what a pointer position is measured against.
struct PointerMapping {
    int windowWidth = 0, windowHeight = 0;      ///< window size in SDL's window units
    int drawableWidth = 0, drawableHeight = 0;  ///< framebuffer pixels (differs on high-DPI screens)
    IntRect gameArea;                         ///< letterboxed area, framebuffer pixels, bottom-left origin
    Vec2 gameSize{0, 0};                        ///< units reported over the game area; {0, 0} = its pixels
};

/// The primary pointer. Edges (pressed, released) last one frame; both are set by a tap
/// that starts and ends in the same frame.
struct PointerState {
    bool held = false;
    bool pressed = false;   ///< went down this frame
    bool released = false;  ///< went up this frame
    Vec2 position{0, 0};    ///< game units, origin bottom-left, y up

    enum class Source { None, Mouse, Touch };
    Source source = Source::None;  ///< what holds the pointer now
    int64_t finger = 0;            ///< the finger that holds it (Source::Touch)
};

/// The letterboxed rectangle of `aspect` (width / height) centred in a drawable; black bars around.
IntRect ComputeLetterbox(int drawableWidth, int drawableHeight, float aspect);

/// A window point (SDL window units, top-left origin) in game units, bottom-left origin.
Vec2 MapWindowPoint(Vec2 windowPoint, const PointerMapping& mapping);

/// Clears the one-frame edges; call once before the frame's events.
PointerState BeginPointerFrame(PointerState state);

/// The pointer after one event. Presses that land in the black bars are ignored; mouse events
/// SDL synthesises from touches (and the reverse) are dropped so a touch counts once.
PointerState StepPointer(PointerState state, const SDL_Event& event, const PointerMapping& mapping);

/// A key edge: the key's name ("Escape", "Space", "A", "F11") and whether it went down.
struct KeyEdge {
    std::string name;  ///< empty when the event is not a key edge (or is an auto-repeat)
    bool down = false;
};
KeyEdge MapKeyEvent(const SDL_Event& event);

}  // namespace ps
