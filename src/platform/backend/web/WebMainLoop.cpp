// The browser owns the loop: each animation frame runs one game frame.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/anim/ModelLibrary.h"
#include "platform/backend/MainLoop.h"
#include "platform/backend/web/WebPage.h"

namespace ps {
namespace {

// The page's main thread is also the game's, and the page answers no touch while a frame
// runs. The first scene's set-up would parse every model on hand in one long frame; instead
// they are parsed ahead, one an animation frame, while the boot screen shows (the game's
// frame sits that animation frame out, and its clock makes the time up in the next one).
// Models still on their way are left to the scene that waits for them.
class ModelWarmup {
public:
    /// True when this animation frame went to parsing a model.
    bool Step() {
        if (!listed_) {
            listed_ = true;
            for (const std::string& name : ModelLibrary::Names())
                if (!ModelLibrary::Pending(name)) names_.push_back(name);
        }
        if (next_ >= names_.size()) return false;
        ModelLibrary::Load(names_[next_++]);
        return true;
    }

private:
    bool listed_ = false;
    std::vector<std::string> names_;
    size_t next_ = 0;
};

struct Driver {
    std::function<bool()> frame;
    std::function<int()> done;
    long long frames = 0;
    ModelWarmup warmup;
};

void OneFrame(void* arg) {
    auto* d = static_cast<Driver*>(arg);
    // After the first frame, so the boot screen is up while the models are parsed.
    if (d->frames > 0 && d->warmup.Step()) return;
    ++d->frames;
    if (d->frame()) return;
    emscripten_cancel_main_loop();
    const int rc = d->done();
    delete d;
    page::Ended(rc);
}

// The start's steps, one a task: the page's main thread is the game's, and the whole start
// in one go was the page's longest task.
struct StartChain {
    std::vector<StartStep> steps;
    std::function<int()> rest;
    size_t next = 0;
};

void NextStartStep(void* arg) {
    auto* chain = static_cast<StartChain*>(arg);
    if (chain->next < chain->steps.size()) {
        if (std::optional<int> code = chain->steps[chain->next++]()) {
            delete chain;
            page::Ended(*code);
            return;
        }
        emscripten_async_call(NextStartStep, chain, 0);
        return;
    }
    std::function<int()> rest = std::move(chain->rest);
    delete chain;
    rest();
}

}  // namespace

int RunStartSteps(std::vector<StartStep> steps, std::function<int()> rest) {
    // The first step at once; a pending call keeps the runtime alive when main returns.
    NextStartStep(new StartChain{std::move(steps), std::move(rest)});
    return 0;
}

int RunMainLoop(std::function<bool()> frame, std::function<int()> done) {
    // fps 0: the browser's animation frames; no simulated infinite loop, main() returns.
    emscripten_set_main_loop_arg(OneFrame, new Driver{std::move(frame), std::move(done)}, 0, 0);
    return 0;
}

}  // namespace ps
