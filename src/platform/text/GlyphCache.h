// Text for the GL renderer and for the charts tools draw: TrueType font sets with fallbacks,
// a glyph atlas and line layout. CPU only: the renderer uploads the dirty rows of each atlas
// page. Glyphs of a font set and pixel size are rasterised once; printable ASCII is baked on
// first use of a size, everything else (Hangul, accents) when a label first shows it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Math.h"
#include "platform/text/TextDraw.h"

namespace ps {

class GlyphCache {
public:
    static constexpr int kPageSize = 1024;  ///< atlas pages are square, one byte of coverage a pixel
    static constexpr int kBakeMaxPixels = 64;  ///< sizes up to this get the printable ASCII set at once

    /// One atlas page. Rows dirtyTop..dirtyBottom (exclusive) changed since the last ClearDirty.
    struct Page {
        // Zeroed in one go: a vector filled byte by byte took a good part of the browser's first frame.
        std::unique_ptr<uint8_t[]> pixels{new uint8_t[kPageSize * kPageSize]()};
        int dirtyTop = 0, dirtyBottom = kPageSize;
        int penX = 1, penY = 1, shelfHeight = 0;
        bool IsDirty() const { return dirtyBottom > dirtyTop; }
    };

    /// One glyph placed in UI pixels, with its atlas corners (uv y grows down the page rows).
    struct GlyphQuad {
        Vec2 min, max;             ///< bottom-left and top-right, UI pixels
        Vec2 uvTopLeft, uvBottomRight;
        int page = 0;
    };

    GlyphCache();
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    /// Loads a font set: the first readable file is the primary, later ones fill in glyphs it lacks.
    /// Unreadable files log one line each. 0 when none could be read.
    FontHandle AddFontSet(const std::vector<std::string>& paths);
    /// The system font set (Latin primary, Hangul fallback), loaded on first use; 0 when missing.
    /// Font 0 in a TextDraw means the regular one.
    FontHandle SystemFont(bool bold = false);
    /// Font files on this system in fallback order; PINSMITH_FONTS (regular) and
    /// PINSMITH_BOLD_FONTS (colon-separated) override.
    static std::vector<std::string> FindSystemFonts(bool bold = false);

    /// Lays `text` out and appends its glyphs. `pixelScale` is framebuffer pixels per UI pixel,
    /// so glyphs are rasterised at the size they are shown.
    void Layout(const TextDraw& text, float pixelScale, std::vector<GlyphQuad>& out);
    /// Width and height in UI pixels of the laid-out text (wrapped when text.wrap).
    Vec2 Measure(const TextDraw& text);
    /// The largest font size from text.fontSize down to `minFontSize` at which the laid-out
    /// text (wrapped when text.wrap) fits text.rect; `minFontSize` when none does.
    float FitFontSize(const TextDraw& text, float minFontSize);
    /// Height of one line in UI pixels at `fontSize`.
    float LineHeight(FontHandle font, float fontSize);

    int PageCount() const { return static_cast<int>(pages_.size()); }
    const Page& GetPage(int i) const { return pages_[static_cast<size_t>(i)]; }
    void ClearDirty(int i);

private:
    struct Font;
    struct Glyph;
    struct SizeEntry;
    struct Line;
    struct Run;

    SizeEntry* Entry(FontHandle set, int pixelSize);
    Glyph* GetGlyph(SizeEntry& entry, uint32_t codepoint);
    void Place(SizeEntry& entry, Glyph& glyph);  // its bitmap into the atlas, once
    void Bake(SizeEntry& entry);                 // the common set into the atlas, once
    bool Rasterise(Glyph& g, const Font& font, float scale);
    void Shape(const TextDraw& text, float pixelScale, Run& run);

    std::vector<std::unique_ptr<Font>> fonts_;
    std::vector<std::vector<int>> sets_;  // font indices per set; handle = index + 1
    std::unordered_map<uint64_t, std::unique_ptr<SizeEntry>> sizes_;
    std::vector<Page> pages_;
    FontHandle systemFont_[2] = {0, 0};
    bool systemTried_[2] = {false, false};
};

}  // namespace ps
