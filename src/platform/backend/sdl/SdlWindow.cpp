/*
 * Opens the SDL window and its GL context, and turns the event queue into per-frame input.
 * PumpEvents starts each frame by dropping the last frame's key and pointer edges, then handles
 * all waiting events. Pointer events go through mapping_, which UpdateMapping rebuilds whenever
 * the window's size may have changed. When GL is not available context_ stays null, and the
 * drawing calls do nothing while events still arrive.
 */
#include "platform/backend/sdl/SdlWindow.h"

#include <SDL2/SDL.h>
#include "platform/backend/sdl/Gl.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/backend/sdl/DriverAllocations.h"

namespace ps {

SdlWindow::~SdlWindow() { Close(); }

bool SdlWindow::Open(const WindowDef& def) {
    if (window_) return true;
    const DriverAllocations unchecked;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Write(std::string("Window: SDL video does not start: ") + SDL_GetError());
        return false;
    }
    aspect_ = def.aspect;
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, def.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, def.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (def.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (def.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, def.width, def.height,
                               flags);
    if (!window_) {
        // Some drivers offer no GL surface at all; a plain window still gives events.
        window_ = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, def.width,
                                   def.height, flags & ~static_cast<Uint32>(SDL_WINDOW_OPENGL));
        if (!window_) {
            Log::Write(std::string("Window: cannot open: ") + SDL_GetError());
            // window_ is still null here, so Close would return early; the video start has to be
            // undone on the spot.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        Log::Write("Window: no GL surface; running without drawing");
    } else {
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            Log::Write(std::string("Window: no GL 3.3 context (") + SDL_GetError() + "); running without drawing");
        } else {
            SDL_GL_MakeCurrent(window_, context_);
            // Interval -1 asks for adaptive sync, where a late frame is shown at once instead of
            // waiting for the next refresh. Drivers without it return an error, and plain sync is
            // used.
            if (def.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
            if (!def.vsync) SDL_GL_SetSwapInterval(0);
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    offscreen_ = driver && std::string(driver) == "offscreen";
    fullscreen_ = def.fullscreen;
    // A window opened again must not inherit the quit request or a held pointer from the one
    // before.
    quit_ = false;
    pointer_ = {};
    UpdateMapping();
    return true;
}

void SdlWindow::Close() {
    if (!window_) return;
    const DriverAllocations unchecked;
    // The context goes before the window it was made for, and the video subsystem is left last.
    if (context_) SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    keepAwake_ = -1;  // a new video start brings SDL's own default back
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::UpdateMapping() {
    if (!window_) return;
    SDL_GetWindowSize(window_, &mapping_.windowWidth, &mapping_.windowHeight);
    // Without a context there is no framebuffer to ask about, so one window unit counts as one
    // pixel and pointer mapping keeps working.
    if (context_) {
        SDL_GL_GetDrawableSize(window_, &mapping_.drawableWidth, &mapping_.drawableHeight);
    } else {
        mapping_.drawableWidth = mapping_.windowWidth;
        mapping_.drawableHeight = mapping_.windowHeight;
    }
    mapping_.gameArea = ComputeLetterbox(mapping_.drawableWidth, mapping_.drawableHeight, aspect_);
}

void SdlWindow::SetGameSize(Vec2 size) { mapping_.gameSize = size; }

void SdlWindow::SetFocusCallbacks(std::function<void()> lost, std::function<void()> gained) {
    onFocusLost_ = std::move(lost);
    onFocusGained_ = std::move(gained);
}

// Names must match exactly, including case, as SDL spells them. The answer holds until the next
// PumpEvents.
bool SdlWindow::WasKeyPressed(const std::string& name) const {
    return std::find(keysPressed_.begin(), keysPressed_.end(), name) != keysPressed_.end();
}

void SdlWindow::KeepAwake(bool on) {
    // keepAwake_ starts at -1, which equals neither 0 nor 1, so the first wish after opening
    // always reaches SDL. A wish made with no window open is not remembered.
    if (!window_ || keepAwake_ == static_cast<int>(on)) return;
    keepAwake_ = on;
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

bool SdlWindow::ScreenSaverAllowed() { return SDL_IsScreenSaverEnabled() == SDL_TRUE; }

void SdlWindow::PumpEvents() {
    // Cleared before the window check, so a closed window does not keep reporting its last key
    // presses.
    keysPressed_.clear();
    keysReleased_.clear();
    pointer_ = BeginPointerFrame(pointer_);
    if (!window_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                // The same callbacks serve app switches and window focus changes, so they must
                // cope with being called twice in a row.
                if (onFocusLost_) onFocusLost_();
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                if (onFocusGained_) onFocusGained_();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && onFocusLost_) onFocusLost_();
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && onFocusGained_) onFocusGained_();
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
                    // Done inside the loop, so pointer events later in the queue are measured
                    // against the new size.
                    UpdateMapping();
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const KeyEdge k = MapKeyEvent(e);
                if (k.name.empty()) break;
                (k.down ? keysPressed_ : keysReleased_).push_back(k.name);
                // The press is already in keysPressed_, so the game sees F11 as well. Auto-repeats
                // come back from MapKeyEvent without a name, so holding the key toggles once.
                if (k.down && e.key.keysym.sym == SDLK_F11) SetFullscreen(!fullscreen_);
                break;
            }
            default:
                pointer_ = StepPointer(pointer_, e, mapping_);
                break;
        }
    }
}

void SdlWindow::SetFullscreen(bool on) {
    if (!window_ || on == fullscreen_) return;
    // On failure fullscreen_ keeps its old value, so the same request can be tried again.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Write(std::string("Window: cannot change fullscreen: ") + SDL_GetError());
        return;
    }
    fullscreen_ = on;
    UpdateMapping();
}

void SdlWindow::Resize(int width, int height) {
    if (!window_ || width <= 0 || height <= 0) return;
    SDL_SetWindowSize(window_, width, height);
    // Refreshes the game area now, without waiting for the size event in a later PumpEvents.
    UpdateMapping();
}

void SdlWindow::MakeCurrent() {
    // GL calls go to whichever context is current on the thread, so with several windows this has
    // to come before drawing into this one.
    if (window_ && context_) SDL_GL_MakeCurrent(window_, context_);
}

void SdlWindow::Present() {
    if (!window_ || !context_) return;
    SDL_GL_SwapWindow(window_);
    // An offscreen surface never makes a swap wait, so frames would pile up in the driver.
    if (offscreen_) glFinish();
}

}  // namespace ps
