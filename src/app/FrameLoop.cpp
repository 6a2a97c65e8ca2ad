#include "app/FrameLoop.h"

#include "platform/Engine.h"
#include "platform/Screen.h"
#include "platform/Time.h"

namespace ps {

bool FrameLoop::Frame() {
    if (Application::QuitRequested()) return false;
    if (!backend_.PollEvents()) return false;
    const float dt = backend_.FrameDelta();
    if (script_) script_->Apply(Time::realtimeSinceStartup + dt);
    Engine::Step(dt);
    if (!backend_.Present()) return false;
    if (stopAt_ && Time::realtimeSinceStartup >= *stopAt_) return false;
    return !Application::QuitRequested();
}

}  // namespace ps
