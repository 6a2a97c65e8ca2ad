// A picture drawn on the CPU and saved as PNG: filled rectangles, lines, discs and text in the
// system font set, for tools that write charts. Pixels, origin at the bottom-left, y up (as UI
// pixels are); every shape is blended over what is there with its colour's alpha.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Screen.h"

namespace ps {

class GlyphCache;

class RasterImage {
public:
    enum class Align { Start, Centre, End };  ///< left/bottom, middle, right/top of the box

    /// A picture of `width` x `height` pixels (each at least 1) filled with `background`.
    RasterImage(int width, int height, Color background);
    ~RasterImage();
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }

    /// Covers the pixels whose centres lie in `r` (clipped to the picture).
    void FillRect(const Rect& r, Color c);
    /// A line `thickness` pixels wide with round ends, antialiased.
    void DrawLine(Vec2 a, Vec2 b, float thickness, Color c);
    /// A dashed line: `dash` pixels drawn, `gap` pixels left out, from `a` on.
    void DrawDashedLine(Vec2 a, Vec2 b, float thickness, float dash, float gap, Color c);
    /// A filled circle, antialiased.
    void FillDisc(Vec2 centre, float radius, Color c);
    /// Text of one or more lines placed in `box` by the two alignments; `fontSize` is the em size
    /// in pixels. False (nothing drawn) when the system has no font.
    bool DrawText(const std::string& text, const Rect& box, float fontSize, Color c, Align h = Align::Start,
                  Align v = Align::Centre);
    /// Width and height in pixels that DrawText would cover.
    Vec2 MeasureText(const std::string& text, float fontSize);

    /// The colour at a pixel (0..255 per channel, alpha always 255); black outside the picture.
    std::array<uint8_t, 4> At(int x, int y) const;
    /// Writes the picture as PNG. False (with a log line) when the file cannot be written.
    bool WritePng(const std::string& path) const;

private:
    void Blend(int x, int y, Color c, float coverage);
    GlyphCache& Glyphs();

    int width_, height_;
    std::vector<uint8_t> rgb_;  // rows bottom first, three bytes a pixel
    std::unique_ptr<GlyphCache> glyphs_;
};

}  // namespace ps
