// One frame of the game, the same for every backend: the desktop and headless runs call it in
// a loop, the browser once per animation frame. The game itself always steps 1/60 s at a time,
// as many steps as the real time since the last frame holds, so a session plays the same at
// any display rate and its recording replays headless step for step; the picture is drawn once
// per frame.
#pragma once
#include <optional>

#include "platform/InputRecorder.h"
#include "platform/InputScript.h"
#include "platform/backend/Backend.h"
#include "platform/backend/MainLoop.h"

namespace ps {

class FrameLoop {
public:
    /// `script`: timed input the backend does not feed itself (null when none or when it does);
    /// `stopAt`: stop once this much real time has run; `recorder`: takes each step's input
    /// (null: none).
    FrameLoop(Backend& backend, InputScript* script, std::optional<double> stopAt, InputRecorder* recorder = nullptr)
        : backend_(backend), script_(script), stopAt_(stopAt), recorder_(recorder) {}

    /// Runs one frame; false when the game is over (quit, window closed, screenshot taken, time up).
    bool Frame();
    /// The same frame in parts of about `budgetSeconds` of wall time each (at least one phase
    /// of a step): More until it is over. The steps and all they do are those of Frame.
    FrameStatus Part(double budgetSeconds);
    /// The engine's render phase (the loop registers it): draws the last step of a frame only.
    void RenderPhase();
    /// Steps the last frame ran (0 when its time did not yet make up a step).
    int LastSteps() const { return lastSteps_; }

    /// After a stall (a dragged window, a debugger) the game slows down rather than catch up
    /// in a burst: at most this many steps a frame.
    static constexpr int kMostStepsPerFrame = 6;

private:
    bool TimeUp() const;
    FrameStatus EndFrame();  // presents; Done, or Over when the game ends with this frame

    Backend& backend_;
    InputScript* script_;
    std::optional<double> stopAt_;
    InputRecorder* recorder_;
    double owed_ = 0;  // real seconds not yet stepped
    bool drawStep_ = true;
    int lastSteps_ = 0;
    // A frame in parts: its steps, the next one, and whether that one has begun.
    bool inFrame_ = false;
    int steps_ = 0, nextStep_ = 0;
    bool stepBegun_ = false;
    long long hookedAt_ = -1;  // the engine reset this loop registered its drawing at
};

}  // namespace ps
