// One frame of the game, the same for every backend: the desktop and headless runs call it in
// a loop, the browser once per animation frame.
#pragma once
#include <optional>

#include "platform/InputScript.h"
#include "platform/backend/Backend.h"

namespace ps {

class FrameLoop {
public:
    /// `script`: timed input the backend does not feed itself (null when none or when it does);
    /// `stopAt`: stop once this much real time has run.
    FrameLoop(Backend& backend, InputScript* script, std::optional<double> stopAt)
        : backend_(backend), script_(script), stopAt_(stopAt) {}

    /// Runs one frame; false when the game is over (quit, window closed, screenshot taken, time up).
    bool Frame();

private:
    Backend& backend_;
    InputScript* script_;
    std::optional<double> stopAt_;
};

}  // namespace ps
