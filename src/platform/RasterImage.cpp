/*
 * Draws shapes and text into a byte buffer with three channels a pixel, then saves it as PNG.
 * Lines and discs work out a pixel box clipped to the picture, measure the distance from each
 * pixel centre and turn it into a coverage that Blend mixes in; rectangles use full coverage, and
 * text takes its coverage from glyph atlas pages. Shapes go straight into the buffer, so the order
 * of calls decides what lies on top. The buffer keeps its bottom row first, and only WritePng
 * turns it over.
 */
#include "platform/RasterImage.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/text/GlyphCache.h"

namespace ps {
namespace {

// Moves one channel from its stored byte towards `over` (0..1, clamped) by the share `a`. With
// under 100, over 1 and a 0.5 the sum is 50 + 127.5 = 177.5, stored as 178.
uint8_t Mix(uint8_t under, float over, float a) {
    const float v = static_cast<float>(under) * (1.0f - a) + std::clamp(over, 0.0f, 1.0f) * 255.0f * a;
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Distance from `p` to the segment a-b.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // A segment of zero length would divide by zero; t = 0 measures to `a` instead, so a line
    // whose ends coincide draws as a round dot.
    const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::distance(p, a + ab * t);
}

TextDraw MakeText(const std::string& text, const Rect& box, float fontSize, Color c, RasterImage::Align h,
                  RasterImage::Align v) {
    TextDraw t;
    t.text = text;
    t.rect = box;
    t.fontSize = fontSize;
    t.color = c;
    t.hAlign = h == RasterImage::Align::Start ? HAlign::Left : h == RasterImage::Align::Centre ? HAlign::Center : HAlign::Right;
    // Start means bottom here because y runs up, matching the box's lower edge.
    t.vAlign = v == RasterImage::Align::Start ? VAlign::Bottom : v == RasterImage::Align::Centre ? VAlign::Middle : VAlign::Top;
    return t;
}

}  // namespace

// Raising both sizes to at least 1 keeps the buffer from being empty. The background's alpha is
// ignored: Mix gets a = 1, so the picture starts opaque.
RasterImage::RasterImage(int width, int height, Color background)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
    rgb_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
    for (size_t i = 0; i < rgb_.size(); i += 3) {
        rgb_[i] = Mix(0, background.r, 1);
        rgb_[i + 1] = Mix(0, background.g, 1);
        rgb_[i + 2] = Mix(0, background.b, 1);
    }
}

// Defined here because the header only forward-declares GlyphCache, and unique_ptr needs the
// complete type to delete it.
RasterImage::~RasterImage() = default;

// Makes the cache on first use, so a picture without text does not pay for one.
GlyphCache& RasterImage::Glyphs() {
    if (!glyphs_) glyphs_ = std::make_unique<GlyphCache>();
    return *glyphs_;
}

// Drops pixels outside the picture, so callers such as DrawText need no clipping of their own.
// Colour alpha and coverage multiply: alpha 0.5 at coverage 0.5 mixes in a quarter of the colour.
void RasterImage::Blend(int x, int y, Color c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a <= 0) return;
    uint8_t* p = &rgb_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3];
    p[0] = Mix(p[0], c.r, a);
    p[1] = Mix(p[1], c.g, a);
    p[2] = Mix(p[2], c.b, a);
}

void RasterImage::FillRect(const Rect& r, Color c) {
    // A pixel counts when its centre, x + 0.5, is at or past the left edge and before the right
    // one. With x 1.2 and width 2 the bounds are ceil(0.7) = 1 and ceil(2.7) = 3, so columns 1 and
    // 2 are filled. The open end keeps rectangles that meet at an edge from blending the same
    // pixel twice.
    const int x0 = std::max(0, static_cast<int>(std::ceil(r.x - 0.5f)));
    const int x1 = std::min(width_, static_cast<int>(std::ceil(r.x + r.width - 0.5f)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(r.y - 0.5f)));
    const int y1 = std::min(height_, static_cast<int>(std::ceil(r.y + r.height - 0.5f)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Blend(x, y, c, 1.0f);
}

void RasterImage::DrawLine(Vec2 a, Vec2 b, float thickness, Color c) {
    // Written as a negated test so that a NaN thickness is turned away too.
    if (!IsFinite(Vec3(a, 0)) || !IsFinite(Vec3(b, 0)) || !(thickness > 0)) return;
    const float half = thickness * 0.5f;
    // The soft edge reaches half + 0.5 from the segment, so the box is widened by half + 1 to hold
    // all of it.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - half - 1)));
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + half + 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - half - 1)));
    const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + half + 1)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = SegmentDistance(Vec2(x + 0.5f, y + 0.5f), a, b);
            // Coverage falls from 1 to 0 across one pixel around the edge. For thickness 2 it is 1
            // at distance 0.5, 0.5 at distance 1 and 0 at 1.5.
            Blend(x, y, c, std::clamp(half + 0.5f - d, 0.0f, 1.0f));
        }
}

void RasterImage::DrawDashedLine(Vec2 a, Vec2 b, float thickness, float dash, float gap, Color c) {
    const float len = glm::distance(a, b);
    if (!(len > 0) || !(dash > 0) || !(gap >= 0)) return;
    const Vec2 dir = (b - a) / len;
    // The last dash is cut at `b`: length 10 with dash 4 and gap 2 draws 0-4 and 6-10. Each dash
    // has DrawLine's round ends, which reach half the thickness into the gaps.
    for (float s = 0; s < len; s += dash + gap) DrawLine(a + dir * s, a + dir * std::min(s + dash, len), thickness, c);
}

void RasterImage::FillDisc(Vec2 centre, float radius, Color c) {
    // The radius rides along as the third component, so one call checks all three numbers.
    if (!IsFinite(Vec3(centre, radius)) || !(radius > 0)) return;
    const int x0 = std::max(0, static_cast<int>(std::floor(centre.x - radius - 1)));
    const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(centre.x + radius + 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(centre.y - radius - 1)));
    const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(centre.y + radius + 1)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float d = glm::distance(Vec2(x + 0.5f, y + 0.5f), centre);
            Blend(x, y, c, std::clamp(radius + 0.5f - d, 0.0f, 1.0f));
        }
}

bool RasterImage::DrawText(const std::string& text, const Rect& box, float fontSize, Color c, Align h, Align v) {
    GlyphCache& g = Glyphs();
    if (!g.SystemFont()) return false;
    std::vector<GlyphCache::GlyphQuad> quads;
    g.Layout(MakeText(text, box, fontSize, c, h, v), 1.0f, quads);
    for (const GlyphCache::GlyphQuad& q : quads) {
        const GlyphCache::Page& page = g.GetPage(q.page);
        const int w = static_cast<int>(std::lround(q.max.x - q.min.x));
        const int hgt = static_cast<int>(std::lround(q.max.y - q.min.y));
        const int u0 = static_cast<int>(std::lround(q.uvTopLeft.x * GlyphCache::kPageSize));
        const int v0 = static_cast<int>(std::lround(q.uvTopLeft.y * GlyphCache::kPageSize));
        const int left = static_cast<int>(std::lround(q.min.x));
        // The quad's upper edge is exclusive: a glyph from y 10 to 14 fills rows 10 to 13, so row
        // 0 of the atlas lands on 13.
        const int top = static_cast<int>(std::lround(q.max.y)) - 1;
        // Atlas rows run down the glyph, picture rows up.
        for (int row = 0; row < hgt; ++row)
            for (int col = 0; col < w; ++col) {
                const uint8_t cov = page.pixels[static_cast<size_t>(v0 + row) * GlyphCache::kPageSize +
                                                static_cast<size_t>(u0 + col)];
                if (cov) Blend(left + col, top - row, c, cov / 255.0f);
            }
    }
    return true;
}

Vec2 RasterImage::MeasureText(const std::string& text, float fontSize) {
    GlyphCache& g = Glyphs();
    if (!g.SystemFont()) return Vec2(0.0f);
    TextDraw t;
    t.text = text;
    t.fontSize = fontSize;
    return g.Measure(t);
}

std::array<uint8_t, 4> RasterImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 255};
    const uint8_t* p = &rgb_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3];
    return {p[0], p[1], p[2], 255};
}

bool RasterImage::WritePng(const std::string& path) const {
    // PNG rows go top first.
    const size_t row = static_cast<size_t>(width_) * 3;
    std::vector<uint8_t> topDown(rgb_.size());
    // Output row y comes from stored row height - 1 - y; in a picture three rows high, stored row
    // 2 is written first.
    for (int y = 0; y < height_; ++y)
        std::copy_n(&rgb_[static_cast<size_t>(height_ - 1 - y) * row], row, &topDown[static_cast<size_t>(y) * row]);
    if (!stbi_write_png(path.c_str(), width_, height_, 3, topDown.data(), static_cast<int>(row))) {
        Log::Write("RasterImage: cannot write '" + path + "'");
        return false;
    }
    return true;
}

}  // namespace ps
