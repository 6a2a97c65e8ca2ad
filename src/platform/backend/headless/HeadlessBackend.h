// The headless backend: fixed 1/60 s frames, input from a script, no window, audio or GPU.
// Sounds and vibrations go nowhere (a test can record them: AudioSource::StartRecord,
// Haptics::StartRecord).
#pragma once
#include "platform/InputScript.h"
#include "platform/backend/Backend.h"
#include "platform/Haptics.h"

namespace ps {

class HeadlessBackend : public Backend {
public:
    /// `script` may be null; `seconds` is the run's length in real time.
    HeadlessBackend(InputScript* script, double seconds) : script_(script), seconds_(seconds) {}
    bool Init(const BackendOptions&) override { return true; }
    bool PollEvents() override;
    float FrameDelta() override;
    void Render() override {}
    bool Present() override;
    void Shutdown() override {}

private:
    InputScript* script_;
    double seconds_;
};

}  // namespace ps
