#include "platform/backend/MainLoop.h"

namespace ps {

int RunMainLoop(std::function<bool()> frame, std::function<int()> done) {
    while (frame()) {
    }
    return done();
}

int RunStartSteps(std::vector<StartStep> steps, std::function<int()> rest) {
    for (StartStep& step : steps)
        if (std::optional<int> code = step()) return *code;
    return rest();
}

}  // namespace ps
