#include "app/FrameLoop.h"

#include <algorithm>
#include <chrono>
#include <limits>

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
    FrameStatus status;
    do {
        status = Part(std::numeric_limits<double>::infinity());
    } while (status == FrameStatus::More);
    return status == FrameStatus::Done;
}

FrameStatus FrameLoop::Part(double budgetSeconds) {
    const double step = Engine::kFixedStep;
    if (!inFrame_) {
        // Drawing is the Render phase's work, also when a frame steps nothing.
        if (Engine::NeedsHook(hookedAt_)) Engine::RegisterSystem(Phase::Render, "backend", [this] { RenderPhase(); });
        if (Application::QuitRequested()) return FrameStatus::Over;
        if (!backend_.PollEvents()) return FrameStatus::Over;
        owed_ += backend_.FrameDelta();
        steps_ = static_cast<int>((owed_ + kStepSlack) / step);
        if (steps_ > kMostStepsPerFrame) {
            steps_ = kMostStepsPerFrame;
            owed_ = steps_ * step;
        }
        owed_ = std::max(0.0, owed_ - steps_ * step);
        lastSteps_ = 0;
        nextStep_ = 0;
        stepBegun_ = false;
        // No step due yet (a display faster than 60 Hz): the same state is drawn again.
        if (steps_ == 0) {
            drawStep_ = true;
            Engine::Redraw();
            return EndFrame();
        }
        inFrame_ = true;
    }
    using Clock = std::chrono::steady_clock;
    const bool budgeted = budgetSeconds != std::numeric_limits<double>::infinity();
    const Clock::time_point start = budgeted ? Clock::now() : Clock::time_point();
    auto left = [&] {
        return budgeted ? budgetSeconds - std::chrono::duration<double>(Clock::now() - start).count() : budgetSeconds;
    };
    // The input polled above goes to the first step; the engine clears its edges after it.
    for (;;) {
        if (!stepBegun_) {
            drawStep_ = nextStep_ + 1 == steps_;
            if (script_) script_->Apply(Time::realtimeSinceStartup + step);
            if (recorder_) recorder_->Capture();
            Engine::BeginStep(Engine::kFixedStep);
            stepBegun_ = true;
        }
        if (!Engine::StepPart(std::max(0.0, left()))) return FrameStatus::More;
        stepBegun_ = false;
        ++lastSteps_;
        if (++nextStep_ >= steps_ || Application::QuitRequested() || TimeUp()) break;
        if (left() <= 0) return FrameStatus::More;
    }
    inFrame_ = false;
    drawStep_ = true;
    return EndFrame();
}

FrameStatus FrameLoop::EndFrame() {
    if (!backend_.Present()) return FrameStatus::Over;
    if (TimeUp()) return FrameStatus::Over;
    return Application::QuitRequested() ? FrameStatus::Over : FrameStatus::Done;
}

void FrameLoop::RenderPhase() {
    if (drawStep_) backend_.Render();
}

}  // namespace ps
