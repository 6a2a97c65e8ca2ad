// Plain data the GL renderer draws: cameras, lights, billboards, UI quads and text (the text
// module's TextDraw).
// Nothing here touches GL, so the scene walker can fill these without a context.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/Math.h"
#include "platform/Screen.h"
#include "platform/text/TextDraw.h"

namespace ps {

using MeshHandle = uint32_t;     ///< 0 is no mesh; handles are never reused
using TextureHandle = uint32_t;  ///< 0 is plain white

/// A rectangle in whole framebuffer pixels, origin at the bottom-left, y up.
struct IntRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const IntRect&) const = default;
};

enum class ClearMode { Color, DepthOnly, Nothing };

/// One camera's pass: matrices, what to clear, and where it lands.
struct CameraView {
    Mat4 view{1.0f};
    Mat4 projection{1.0f};
    ClearMode clear = ClearMode::Color;
    Color clearColor{0.19f, 0.30f, 0.47f, 1.0f};
    Rect viewport{0, 0, 1, 1};  ///< fraction of the game area, bottom-left origin
};

/// The scene's one directional light plus ambient.
struct DirectionalLight {
    Vec3 direction{0.3f, -1.0f, 0.5f};  ///< the way the light travels, world space
    Color color{1, 1, 1, 1};
    float intensity = 1.0f;
    Color ambient{0.35f, 0.35f, 0.38f, 1.0f};
};

/// One mesh to draw in the current camera.
struct MeshDraw {
    MeshHandle mesh = 0;
    Mat4 model{1.0f};
    Color color{1, 1, 1, 1};     ///< multiplies vertex colour and texture
    TextureHandle texture = 0;
    bool lit = true;             ///< false: colour as is, no light
    bool transparent = false;    ///< blended after the opaque ones (also when color.a < 1)
};

/// One particle drawn as a square facing the camera.
struct Billboard {
    Vec3 position{0, 0, 0};
    float size = 1.0f;           ///< world units, full width
    Color color{1, 1, 1, 1};
};

enum class BlendMode { Alpha, Additive };

enum class ImageFill { None, Horizontal, Vertical, Radial360 };
/// Where a fill starts: Horizontal uses Left/Right, Vertical Bottom/Top, Radial360 all four.
enum class FillOrigin { Bottom, Right, Top, Left };
/// Cut-outs of a UI quad, antialiased.
enum class QuadShape { Rect, RoundedRect, Circle, Ring };

/// A UI image in UI pixels (origin bottom-left, y up).
struct UiQuad {
    /// Corners: bottom-left, bottom-right, top-right, top-left (may be rotated or skewed).
    std::array<Vec2, 4> corners{};
    Color color{1, 1, 1, 1};
    TextureHandle texture = 0;
    Rect uv{0, 0, 1, 1};
    ImageFill fill = ImageFill::None;
    float fillAmount = 1.0f;     ///< 0..1
    FillOrigin fillOrigin = FillOrigin::Left;
    bool fillClockwise = true;   ///< Radial360 only
    QuadShape shape = QuadShape::Rect;
    /// RoundedRect: corner radius in UI pixels; Ring: thickness as a share of the radius.
    float shapeParam = 0.0f;

    /// An axis-aligned quad covering `r`.
    static UiQuad FromRect(const Rect& r) {
        UiQuad q;
        q.corners = {Vec2{r.x, r.y}, Vec2{r.x + r.width, r.y}, Vec2{r.x + r.width, r.y + r.height},
                     Vec2{r.x, r.y + r.height}};
        return q;
    }
};

}  // namespace ps
