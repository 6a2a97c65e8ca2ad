// The screen, the application and their settings.
#pragma once
#include <string>

#include "platform/Math.h"

namespace ps {

/// A rectangle in pixels: x, y of the bottom-left corner, width, height.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(const Vec2& p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool operator==(const Rect&) const = default;
};

class Screen {
public:
    static inline int width = 720;
    static inline int height = 1280;
    /// The part of the screen not covered by notches or bars.
    static inline Rect safeArea{0, 0, 720, 1280};
    /// -1 keeps the screen awake; otherwise seconds (the system default is -2).
    static inline int sleepTimeout = -2;
    static constexpr int kNeverSleep = -1;
    static void SetSize(int w, int h) {
        width = w;
        height = h;
        safeArea = Rect{0, 0, static_cast<float>(w), static_cast<float>(h)};
    }
};

class Application {
public:
    static constexpr const char* kIdentifier = "com.qorv.pinsmith";
    /// The user data folder of the game (created on demand).
    static std::string PersistentDataPath();
    /// The game's data folder (assets), as Resources::DataFolder.
    static std::string DataPath();
    /// Asks the main loop to stop after this frame.
    static void Quit();
    static bool QuitRequested();
    static void ClearQuit();
};

}  // namespace ps
