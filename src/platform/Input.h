// Pointer and keys as the game sees them this frame. Backends fill it before each frame.
#pragma once
#include <set>
#include <string>

#include "platform/Math.h"

namespace ps {

class Input {
public:
    /// Primary pointer (mouse button 1 or first touch), in screen pixels from the bottom-left.
    static bool PointerHeld();
    static bool PointerPressed();   ///< went down this frame
    static bool PointerReleased();  ///< came up this frame
    static Vec2 PointerPosition();
    static bool KeyPressed(const std::string& name);   ///< "Escape" is the back key
    static bool KeyReleased(const std::string& name);
    /// Names of the keys that came up this frame (recordings).
    static const std::set<std::string>& ReleasedKeys();

    // Backend side.
    /// Clears the per-frame edges; held state and position stay.
    static void BeginFrame();
    static void SetPointer(const Vec2& pos);
    static void PressPointer(const Vec2& pos);
    static void ReleasePointer(const Vec2& pos);
    static void PressKey(const std::string& name);
    static void ReleaseKey(const std::string& name);
    static void Reset();
};

}  // namespace ps
