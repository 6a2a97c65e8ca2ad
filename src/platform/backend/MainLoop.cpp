#include "platform/backend/MainLoop.h"

namespace ps {

int RunMainLoop(std::function<bool()> frame, std::function<int()> done) {
    while (frame()) {
    }
    return done();
}

}  // namespace ps
