/*
 * Runs frames and start steps as plain blocking calls, in order, on the caller's thread.
 */
#include "platform/backend/MainLoop.h"

#include <limits>

namespace ps {

int RunMainLoop(std::function<FrameStatus(double)> frame, std::function<int()> done) {
    // The unlimited budget never cuts a frame short.
    while (frame(std::numeric_limits<double>::infinity()) != FrameStatus::Over) {
    }
    return done();
}

int RunStartSteps(std::vector<StartStep> steps, std::function<int()> rest) {
    for (StartStep& step : steps)
        if (std::optional<int> code = step()) return *code;
    return rest();
}

}  // namespace ps
