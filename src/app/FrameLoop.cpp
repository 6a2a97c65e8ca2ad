#include "app/FrameLoop.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Screen.h"
#include "platform/Time.h"

namespace ps {
namespace {
// A frame of exactly one step, summed in floats, must still count as one step.
constexpr double kStepSlack = 1e-6;
}  // namespace

bool FrameLoop::TimeUp() const { return stopAt_ && Time::realtimeSinceStartup >= *stopAt_; }

bool FrameLoop::Frame() {
    // Drawing is the Render phase's work, also when a frame steps nothing.
    if (Engine::NeedsHook(hookedAt_)) Engine::RegisterSystem(Phase::Render, "backend", [this] { RenderPhase(); });
    if (Application::QuitRequested()) return false;
    if (!backend_.PollEvents()) return false;
    const double step = Engine::kFixedStep;
    owed_ += backend_.FrameDelta();
    int steps = static_cast<int>((owed_ + kStepSlack) / step);
    if (steps > kMostStepsPerFrame) {
        steps = kMostStepsPerFrame;
        owed_ = steps * step;
    }
    owed_ = std::max(0.0, owed_ - steps * step);
    lastSteps_ = 0;
    // The input polled above goes to the first step; the engine clears its edges after it.
    for (int i = 0; i < steps; ++i) {
        drawStep_ = i + 1 == steps;
        if (script_) script_->Apply(Time::realtimeSinceStartup + step);
        if (recorder_) recorder_->Capture();
        Engine::Step(Engine::kFixedStep);
        ++lastSteps_;
        if (Application::QuitRequested() || TimeUp()) break;
    }
    drawStep_ = true;
    // No step due yet (a display faster than 60 Hz): the same state is drawn again.
    if (steps == 0) Engine::Redraw();
    if (!backend_.Present()) return false;
    if (TimeUp()) return false;
    return !Application::QuitRequested();
}

void FrameLoop::RenderPhase() {
    if (drawStep_) backend_.Render();
}

}  // namespace ps
