// The game's window: an SDL window with a GL 3.3 core (or GLES 3.0) context, letterboxed to
// the game's aspect, and the per-frame event pump. Without a usable GL context the window
// still pumps events and the game runs undrawn.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/backend/sdl/SdlInputMapping.h"

struct SDL_Window;

namespace ps {

/// How to open the window.
struct WindowDef {
    std::string title = "Pinsmith";
    int width = 720, height = 1280;  ///< window units
    float aspect = 9.0f / 16.0f;     ///< game width / height; the rest is black bars
    bool resizable = true;
    bool vsync = true;
    bool fullscreen = false;
    bool gles = false;               ///< ask for GLES 3.0 instead of desktop GL 3.3 core
};

class SdlWindow {
public:
    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    /// Opens the window. False, with a log line, when SDL video or the window fails; a failed
    /// GL context logs one line and leaves HasGl() false.
    bool Open(const WindowDef& def = {});
    void Close();
    bool IsOpen() const { return window_ != nullptr; }
    bool HasGl() const { return context_ != nullptr; }

    /// Reads this frame's events: pointer, keys, quit, focus, resizes. F11 toggles fullscreen.
    void PumpEvents();
    const PointerState& Pointer() const { return pointer_; }
    /// Names of keys that went down / up this frame, in order.
    const std::vector<std::string>& KeysPressed() const { return keysPressed_; }
    const std::vector<std::string>& KeysReleased() const { return keysReleased_; }
    bool WasKeyPressed(const std::string& name) const;
    /// Set once the window is closed (or the app is told to quit); stays set.
    bool QuitRequested() const { return quit_; }

    /// Called when the window loses / regains input focus (pause and resume audio there).
    void SetFocusCallbacks(std::function<void()> lost, std::function<void()> gained);

    /// Letterboxed game area in framebuffer pixels, bottom-left origin.
    IntRect GameArea() const { return mapping_.gameArea; }
    int DrawableWidth() const { return mapping_.drawableWidth; }
    int DrawableHeight() const { return mapping_.drawableHeight; }
    /// What pointer positions are measured in; {0, 0} (default) means game-area pixels.
    void SetGameSize(Vec2 size);

    /// Asks for a new window size (window units); the mapping follows what the system grants.
    void Resize(int width, int height);
    void SetFullscreen(bool on);
    /// Shows the frame (swaps buffers).
    void Present();
    /// Makes this window's GL context the current one, for a process that draws into more
    /// than one window (the render benchmark).
    void MakeCurrent();
    SDL_Window* Handle() const { return window_; }
    /// Keeps the display awake (no screensaver, no dimming) while `on`; off leaves it to the
    /// system. Acts only when the wish changes.
    void KeepAwake(bool on);
    /// True while the system may blank the display.
    static bool ScreenSaverAllowed();

private:
    void UpdateMapping();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    float aspect_ = 9.0f / 16.0f;
    bool fullscreen_ = false;
    bool offscreen_ = false;
    bool quit_ = false;
    int keepAwake_ = -1;  ///< -1: not applied yet; else the last wish
    PointerMapping mapping_;
    PointerState pointer_;
    std::vector<std::string> keysPressed_, keysReleased_;
    std::function<void()> onFocusLost_, onFocusGained_;
};

}  // namespace ps
