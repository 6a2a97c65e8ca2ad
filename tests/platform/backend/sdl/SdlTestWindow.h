// Shared by the SDL backend tests: an offscreen window with a GL context and a renderer.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/backend/sdl/GlRenderer.h"
#include "platform/backend/sdl/Screenshot.h"
#include "platform/backend/sdl/SdlWindow.h"
#include "support/Skips.h"

namespace ps::test {

class SdlGlFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_TRUE(window.Open());
        if (!window.HasGl() || !renderer.Init()) PS_SKIP_UNLESS_CI("no GL 3.3 context here");
    }
    void TearDown() override {
        if (renderer.IsReady()) renderer.Shutdown();
        window.Close();
    }

    // UI space equals game-area pixels.
    void Begin() {
        const IntRect a = window.GameArea();
        renderer.BeginFrame(window.DrawableWidth(), window.DrawableHeight(), a,
                            Vec2{static_cast<float>(a.width), static_cast<float>(a.height)});
    }
    Screenshot::Image Grab() { return Screenshot::Capture(window.GameArea()); }
    // Pixel at game coordinates (bottom-left origin).
    static std::array<uint8_t, 4> Px(const Screenshot::Image& img, int x, int y) {
        return img.At(x, img.height - 1 - y);
    }
    // Where tests leave images for a person to look at.
    static std::string ShotPath(const std::string& name) {
        const char* dir = std::getenv("PINSMITH_SHOT_DIR");
        return (dir && *dir ? std::string(dir) + "/" : ::testing::TempDir()) + name;
    }

    SdlWindow window;
    GlRenderer renderer;
};

}  // namespace ps::test
