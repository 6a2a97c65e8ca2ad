#include "platform/backend/headless/HeadlessBackend.h"

#include "platform/Engine.h"
#include "platform/Time.h"

namespace ps {

bool HeadlessBackend::PollEvents() {
    // The frame about to run ends one step later; feed what is due by then.
    if (script_) script_->Apply(Time::realtimeSinceStartup + Engine::kFixedStep);
    return Time::realtimeSinceStartup + Engine::kFixedStep * 0.5 < seconds_;
}

float HeadlessBackend::FrameDelta() { return Engine::kFixedStep; }

bool HeadlessBackend::Present() { return true; }

}  // namespace ps
