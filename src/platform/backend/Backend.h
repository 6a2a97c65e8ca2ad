// What a backend does around the engine's frame: input in, pictures and sound out.
#pragma once
#include <memory>
#include <string>

namespace ps {

struct BackendOptions {
    int width = 720;
    int height = 1280;
    std::string screenshotPath;  ///< write this PNG at `screenshotAt` seconds and stop
    double screenshotAt = 0;
    bool fixedStep = false;      ///< step 1/60 s of real time per frame (screenshots, determinism)
};

class Backend {
public:
    virtual ~Backend() = default;
    /// False when the backend cannot run at all (the caller falls back or exits).
    virtual bool Init(const BackendOptions& options) = 0;
    /// Init in two calls, for a start that runs in steps (the browser's): what can fail (the
    /// window), then the rest. Init is the two in one; a backend with nothing to split inits
    /// in the first.
    virtual bool OpenWindow(const BackendOptions& options) { return Init(options); }
    virtual void FinishInit() {}
    /// Pumps events into Input for the coming frame; false once the user closed the game.
    virtual bool PollEvents() = 0;
    /// Seconds of real time the coming frame stands for.
    virtual float FrameDelta() = 0;
    /// Draws the loaded scenes (called in the engine's render phase).
    virtual void Render() = 0;
    /// Shows the frame; returns false when the run should stop (screenshot written).
    virtual bool Present() = 0;
    virtual void Shutdown() = 0;
};

/// The SDL window backend; null when it is not available.
std::unique_ptr<Backend> CreateWindowBackend();

}  // namespace ps
