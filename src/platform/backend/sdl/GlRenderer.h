// Retained OpenGL 3.3 core / GLES 3.0 renderer. Meshes and textures are uploaded once and
// drawn by handle; a frame is recorded (camera passes, then UI) and played back at EndFrame.
// Per-frame streams (particles, UI quads and text) are uploaded only when they differ from the
// previous frame's. Needs a current GL context for everything but the recording calls.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/type_precision.hpp>

#include "platform/Mesh.h"
#include "platform/backend/sdl/RenderTypes.h"

namespace ps {

class GlyphCache;

class GlRenderer {
public:
    /// What the last EndFrame did, for tests and benches.
    struct FrameStats {
        int drawCalls = 0;
        int culledMeshes = 0;
        int colourClears = 0;    ///< colour clears this frame, the letterbox's included    ///< meshes skipped this frame for lying outside their camera's view
        int meshUploads = 0;     ///< mesh vertex/index uploads since the previous EndFrame
        int textureUploads = 0;  ///< texture and glyph page uploads since the previous EndFrame
        int streamUploads = 0;   ///< billboard and UI stream uploads in this frame
    };

    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Starts building the shaders and makes buffers in the current context (desktop GL or
    /// GLES, detected). False, with a log line, when the GL is too old; then every call is a no-op.
    bool Init();
    /// Waits for the UI's shaders Init started, once; the first frame calls it. False, with a
    /// log line and everything freed, when they do not build; then every call is a no-op. Then
    /// it starts the other programs, each checked when first drawn with: one that does not
    /// build is logged and draws nothing, and the rest of the frame is drawn.
    bool FinishPrograms();
    /// True once FinishPrograms would wait for nothing: the UI's shaders are built, or were
    /// checked, or the driver cannot tell without waiting (no parallel shader compiling).
    bool UiProgramsBuilt();
    /// Frees every GL object; the context must still be current.
    void Shutdown();
    bool IsReady() const { return ready_; }

    /// Uploads a mesh that never changes. 0, with a log line, when the data is unusable.
    /// Meshes without normals get flat ones.
    MeshHandle CreateMesh(const Mesh& data);
    /// A mesh whose vertices change; empty until the first UpdateMesh.
    MeshHandle CreateDynamicMesh();
    /// The most joints a skinned draw may have; a skin with more is skinned on the CPU.
    static constexpr int kMaxJoints = 32;
    /// Uploads a skin's bind pose with each vertex's four joints and weights, once; the shader
    /// poses it at each DrawSkinnedMesh. 0, with a log line, when the data is unusable.
    MeshHandle CreateSkinnedMesh(const Mesh& bind, const std::vector<glm::u16vec4>& joints,
                                 const std::vector<Vec4>& weights);
    /// Re-uploads only when `data.version` differs from the one last uploaded.
    void UpdateMesh(MeshHandle mesh, const Mesh& data);
    void DestroyMesh(MeshHandle mesh);

    /// A PNG (or any stb_image format), cached by path. Missing or broken: a magenta
    /// placeholder and one log line per path.
    TextureHandle LoadTexture(const std::string& path);
    /// A texture from RGBA8 rows, bottom row first.
    TextureHandle CreateTexture(int width, int height, const uint8_t* rgba, bool smooth = true);
    /// Frees a texture made by CreateTexture (run-time pictures that are no longer shown).
    void DestroyTexture(TextureHandle texture);
    /// Size in pixels of a texture, {0, 0} when unknown.
    Vec2 TextureSize(TextureHandle texture) const;

    /// A font set: the first readable file is primary, the rest supply missing glyphs.
    FontHandle LoadFont(const std::vector<std::string>& paths);
    /// The system font set (Latin with Hangul fallback), regular or bold; 0 when none is installed.
    FontHandle SystemFont(bool bold);
    /// Size in UI pixels of laid-out text (wrapped to text.rect.width when text.wrap).
    Vec2 MeasureText(const TextDraw& text);
    /// The largest size down to `minFontSize` at which the text fits its rect (GlyphCache::FitFontSize).
    float FitTextSize(const TextDraw& text, float minFontSize);

    /// Starts recording. `gameArea` is the letterboxed area of the drawable (pixels,
    /// bottom-left origin); `uiSize` is the UI coordinate space stretched over it.
    void BeginFrame(int drawableWidth, int drawableHeight, const IntRect& gameArea, Vec2 uiSize);
    /// Starts a camera pass; later meshes and billboards belong to it. Passes draw in call order.
    /// UI draws go back to the overlay.
    void BeginCamera(const CameraView& camera);
    /// Later UI draws land in the current camera's pass, over its meshes (camera canvases).
    void BeginCameraUi();
    /// Later UI draws land above every camera (the default).
    void BeginOverlay();
    void DrawMesh(const MeshDraw& draw);
    /// A mesh made by CreateSkinnedMesh, posed by `count` (1 to kMaxJoints) joint matrices
    /// from the mesh's space to its posed place in it, copied now.
    void DrawSkinnedMesh(const MeshDraw& draw, const Mat4* joints, size_t count);
    /// Camera-facing squares; texture 0 is a soft round dot.
    void DrawBillboards(const Billboard* billboards, size_t count, TextureHandle texture = 0,
                        BlendMode blend = BlendMode::Alpha);
    /// UI draws, in call order within their pass or the overlay.
    void DrawUiQuad(const UiQuad& quad);
    void DrawText(const TextDraw& text);
    /// Plays the recorded frame into the default framebuffer (bars black).
    void EndFrame();

    const FrameStats& Stats() const { return stats_; }

private:
    void Upload(MeshHandle mesh, const Mesh& data, const std::vector<glm::u16vec4>* joints,
                const std::vector<Vec4>* weights);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<GlyphCache> glyphs_;
    const DirectionalLight light_;  // the one light every scene is lit by
    FrameStats stats_;
    bool ready_ = false;
};

}  // namespace ps
