// The browser owns the loop: each animation frame runs one game frame.
#include <emscripten/emscripten.h>

#include <memory>

#include "platform/backend/MainLoop.h"
#include "platform/backend/web/WebPage.h"

namespace ps {
namespace {

struct Driver {
    std::function<bool()> frame;
    std::function<int()> done;
};

void OneFrame(void* arg) {
    auto* d = static_cast<Driver*>(arg);
    if (d->frame()) return;
    emscripten_cancel_main_loop();
    const int rc = d->done();
    delete d;
    page::Ended(rc);
}

}  // namespace

int RunMainLoop(std::function<bool()> frame, std::function<int()> done) {
    // fps 0: the browser's animation frames; no simulated infinite loop, main() returns.
    emscripten_set_main_loop_arg(OneFrame, new Driver{std::move(frame), std::move(done)}, 0, 0);
    return 0;
}

}  // namespace ps
