// A scene test whose frames are drawn: an offscreen SDL window that the Render phase draws into,
// so a test can step the scene and read the picture back with backend.Capture().
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Engine.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "support/SceneTest.h"
#include "support/Skips.h"

namespace ps::test {

class DrawnSceneTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        BackendOptions o;
        o.fixedStep = true;
        ASSERT_TRUE(backend.Init(o));
        if (!backend.IsDrawing()) PS_SKIP_UNLESS_CI("no GL 3.3 context here");
        Shown() = &backend;
        Engine::RegisterSystem(Phase::Render, "drawn-scene-test", [] {
            if (Shown()) Shown()->Render();
        });
    }
    void TearDown() override {
        Shown() = nullptr;
        SceneTest::TearDown();
        backend.Shutdown();
    }

    SdlBackend backend;

private:
    // The render phase's step is a plain function, so the backend it draws with sits here.
    static SdlBackend*& Shown() {
        static SdlBackend* shown = nullptr;
        return shown;
    }
};

}  // namespace ps::test
