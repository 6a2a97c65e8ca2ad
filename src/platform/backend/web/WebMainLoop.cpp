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
// they are parsed ahead while the boot screen shows, each in two animation frames (its
// document, then the model), the game's frame sitting those out (its clock makes the time up
// in the next one). Models still on their way are left to the scene that waits for them.
class ModelWarmup {
public:
    /// True when this animation frame went to parsing a model.
    bool Step() {
        if (!listed_) {
            listed_ = true;
            for (const std::string& name : ModelLibrary::Names())
                if (!ModelLibrary::Pending(name)) names_.push_back(name);
        }
        while (!loading_ && next_ < names_.size()) {
            loading_ = std::make_unique<ModelLibrary::StagedLoad>(names_[next_++]);
            if (loading_->Step()) return true;
            loading_.reset();  // read before, or refused at once
        }
        if (!loading_) return false;
        loading_->Step();
        loading_.reset();
        return true;
    }

private:
    bool listed_ = false;
    std::vector<std::string> names_;
    size_t next_ = 0;
    std::unique_ptr<ModelLibrary::StagedLoad> loading_;
};

// A frame runs in parts of this much wall time, each a task of its own, so that the page
// answers a touch within one part (a scene's set-up would otherwise be one long task). A phone
// takes several times as long for the same part.
constexpr double kPartSeconds = 0.008;

struct Driver {
    std::function<FrameStatus(double)> frame;
    std::function<int()> done;
    long long frames = 0;
    ModelWarmup warmup;
    bool inParts = false;   // a frame is between two of its parts
    bool scheduled = false; // the task for its next part is queued
    bool ended = false;     // the game is over; the queued task frees the driver
};

void Part(Driver* d);

void NextPart(void* arg) {
    auto* d = static_cast<Driver*>(arg);
    d->scheduled = false;
    if (d->ended) {
        delete d;
        return;
    }
    if (d->inParts) Part(d);
}

void Part(Driver* d) {
    const FrameStatus status = d->frame(kPartSeconds);
    d->inParts = status == FrameStatus::More;
    if (d->inParts) {
        if (!d->scheduled) {
            d->scheduled = true;
            emscripten_async_call(NextPart, d, 0);
        }
        return;
    }
    if (status == FrameStatus::Done) return;
    emscripten_cancel_main_loop();
    const int rc = d->done();
    d->ended = true;
    if (!d->scheduled) delete d;
    page::Ended(rc);
}

void OneFrame(void* arg) {
    auto* d = static_cast<Driver*>(arg);
    // An animation frame while a frame is in parts goes on with that frame.
    if (d->inParts) {
        Part(d);
        return;
    }
    // After the first frame, so the boot screen is up while the models are parsed.
    if (d->frames > 0 && d->warmup.Step()) return;
    ++d->frames;
    Part(d);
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

int RunMainLoop(std::function<FrameStatus(double)> frame, std::function<int()> done) {
    // fps 0: the browser's animation frames; no simulated infinite loop, main() returns.
    emscripten_set_main_loop_arg(OneFrame, new Driver{std::move(frame), std::move(done)}, 0, 0);
    return 0;
}

}  // namespace ps
