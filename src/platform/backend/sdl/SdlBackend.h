// The windowed backend: an SDL window with GL drawing, SDL_mixer sound and rumble around the
// engine's frame. Each frame it draws the loaded scenes: enabled cameras in depth order (their
// clear, viewport and culling mask), the meshes and particle emitters they see, then the UI
// canvases in the core's draw order, elements in hierarchy order. Without a GL context the
// game still runs, undrawn.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/sdl/GlRenderer.h"
#include "platform/backend/sdl/Screenshot.h"
#include "platform/backend/sdl/SdlAudio.h"
#include "platform/backend/sdl/SdlHaptics.h"
#include "platform/backend/sdl/SdlWindow.h"
#include "platform/services/Sprite.h"

namespace ps {

struct SkinData;

class Camera;
class UICanvas;
class UIText;
class Transform;

class SdlBackend : public Backend {
public:
    /// `window` sets what BackendOptions does not (title, vsync, aspect).
    explicit SdlBackend(WindowDef window = {});
    ~SdlBackend() override;

    bool Init(const BackendOptions& options) override;
    bool OpenWindow(const BackendOptions& options) override;
    void FinishInit() override;
    bool PollEvents() override;
    float FrameDelta() override;
    void Render() override;
    bool Present() override;
    void Shutdown() override;

    /// True when frames are actually drawn (a GL context and a working renderer).
    bool IsDrawing() const { return renderer_.IsReady(); }
    /// The game area of the last rendered frame, top row first.
    Screenshot::Image Capture() const;
    SdlWindow& Window() { return window_; }
    GlRenderer& Renderer() { return renderer_; }
    SdlAudio& Audio() { return audio_; }

protected:
    /// False: Init leaves the sound device closed, for the subclass to open later.
    virtual bool OpensAudioAtStart() const { return true; }
    /// False: the first frames draw nothing while the driver still builds the UI's shaders
    /// (at most kShaderWaitFrames of them), instead of the first frame waiting for it.
    virtual bool WaitsForShaders() const { return true; }
    static constexpr int kShaderWaitFrames = 30;
    /// True when the last Render held its frame back for the shaders (nothing drawn).
    bool HeldBack() const { return heldBack_; }

private:
    struct CachedMesh {
        std::weak_ptr<Mesh> mesh;
        MeshHandle handle = 0;
    };
    struct CachedSkin {
        std::weak_ptr<const SkinData> skin;
        MeshHandle handle = 0;
    };
    MeshHandle MeshFor(const std::shared_ptr<Mesh>& mesh);
    /// The bind pose of a skin, uploaded once for the GPU to pose; 0 when it cannot be.
    MeshHandle SkinnedMeshFor(const std::shared_ptr<const SkinData>& skin);
    TextureHandle TextureFor(const std::string& dataPath);
    /// The GPU copy of a run-time picture, made on first use; `uv` gets the sprite's rectangle.
    TextureHandle TextureFor(const Sprite& sprite, Rect& uv);
    void ForgetDeadMeshes();
    void DrawCamera(const Camera& camera);
    void DrawCanvas(const UICanvas& canvas);
    void DrawUiTree(const Transform& t, const UICanvas& canvas);
    void SyncScreen();

    WindowDef def_;
    BackendOptions options_;
    SdlWindow window_;
    GlRenderer renderer_;
    SdlAudio audio_;
    SdlHaptics haptics_;
    bool initialised_ = false;
    bool finished_ = false;  // FinishInit ran
    bool heldBack_ = false;
    int shaderWaits_ = 0;
    unsigned long long lastCounter_ = 0;
    std::unordered_map<const Mesh*, CachedMesh> meshes_;
    std::unordered_map<const SkinData*, CachedSkin> skins_;  // shared by every copy of a model
    std::vector<Mat4> joints_;                               // DrawCamera scratch
    std::unordered_map<std::string, TextureHandle> textures_;
    // Fitted font sizes by label, redone only when what they were fitted for changes.
    struct FittedText {
        std::string text;
        float width = 0, height = 0, fontSize = 0, minFontSize = 0;
        float fitted = 0;
    };
    std::unordered_map<const UIText*, FittedText> fitted_;
    float FitText(const UIText& label, const TextDraw& d, float minFontSize);
    struct Picture {
        std::weak_ptr<const Texture2D> source;
        TextureHandle handle = 0;
    };
    std::vector<Picture> pictures_;
    long long framesSinceSweep_ = 0;
};

}  // namespace ps
