/*
 * Turns UTF-8 text into textured quads over atlas pages, with glyphs taken from ordered fallback
 * sets of fonts. Shape finds the glyphs at one pixel size and breaks lines; Measure and
 * FitFontSize stop there, while Layout goes on to rasterise what is missing and emit quads. Sizes,
 * glyph metrics and pages stay cached between calls and are not evicted here, so each new size
 * adds to them. Each page records the rows changed since ClearDirty. Handles count from 1, and 0
 * stands for the regular system font.
 */
#include "platform/text/GlyphCache.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/DataFile.h"
#include "platform/Log.h"

namespace ps {

// One loaded font file, shared by the sets that name its path. stb_truetype keeps a pointer into
// `data`, so the bytes must stay unchanged for as long as `info` is used.
struct GlyphCache::Font {
    std::string path;
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
};

// Metrics are filled by GetGlyph, the atlas fields only by Rasterise. A glyph that is measured but
// never drawn keeps page -1.
struct GlyphCache::Glyph {
    int font = -1;        // index into the set's font list; -1 for whitespace
    int glyphIndex = 0;
    int page = -1;        // -1: nothing to draw
    int x = 0, y = 0, w = 0, h = 0;  // atlas pixels
    int xoff = 0, yoff = 0;          // bitmap box from the pen, y down
    float advance = 0;               // pixels
    bool unplaced = false;           // has a bitmap that is not in the atlas yet
};

// A font set at one whole pixel size. `scales` runs parallel to the set's font list, and the
// vertical metrics are in pixels with `descent` negative.
struct GlyphCache::SizeEntry {
    FontHandle set = 0;
    int pixelSize = 0;
    std::vector<float> scales;  // per font of the set
    float ascent = 0, descent = 0, lineGap = 0;
    std::unordered_map<uint32_t, Glyph> glyphs;
    bool baked = false;  // the common set is in the atlas
};

struct GlyphCache::Line {
    size_t begin = 0, end = 0;  // item range, trailing blanks trimmed
    float width = 0;
};

// The result of Shape for one text. `items`, `codepoints` and `kern` have equal length and line
// ranges index all three; a null item marks a newline. The pointers refer into the cache, so a Run
// must not outlive it.
struct GlyphCache::Run {
    SizeEntry* entry = nullptr;
    float scale = 1;  // pixels per UI pixel actually used
    std::vector<Glyph*> items;
    std::vector<uint32_t> codepoints;
    std::vector<float> kern;  // between item i and i + 1, pixels
    std::vector<Line> lines;
};

namespace {

// UTF-8 to code points; bad bytes read as U+FFFD so a broken string still shows something.
std::vector<uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length; 0 marks a stray continuation byte or an
        // invalid lead. A sequence cut off by the end of the string is rejected before its missing
        // bytes are read.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits; each continuation byte then adds six. For C3 A9 that
        // is 3, then 3 * 64 + 41 = 233, which is U+00E9.
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Skips only the lead byte, so a valid character right after it survives: C3 followed
            // by 'A' gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

// Blanks are where lines may break, and they are never rasterised. U+3000 is the ideographic
// space; the no-break space is left out, so it does not allow a break.
bool IsBlank(uint32_t cp) { return cp == ' ' || cp == '\t' || cp == 0x3000; }

// The set fills the high 32 bits and the size the low 32, so two pairs cannot collide: set 2 at 16
// px gives 2 * 2^32 + 16.
uint64_t SizeKey(FontHandle set, int px) { return (static_cast<uint64_t>(set) << 32) | static_cast<uint32_t>(px); }

}  // namespace

GlyphCache::GlyphCache() = default;
GlyphCache::~GlyphCache() = default;

// Path order is fallback order. Unusable files are skipped, and the call returns 0 only when none
// is left. Calling again with the same paths reuses the loaded fonts but makes a new set with a
// new handle.
FontHandle GlyphCache::AddFontSet(const std::vector<std::string>& paths) {
    std::vector<int> set;
    for (const std::string& path : paths) {
        auto found = std::find_if(fonts_.begin(), fonts_.end(), [&](const auto& f) { return f->path == path; });
        if (found != fonts_.end()) {
            set.push_back(static_cast<int>(found - fonts_.begin()));
            continue;
        }
        auto font = std::make_unique<Font>();
        font->path = path;
        std::string bytes, why;
        if (ReadDataFile(path, DataFileCap::kFont, bytes, why) == DataFileRead::Refused)
            Log::Write("Font: '" + path + "' cannot be read (" + why + ")");
        font->data.assign(bytes.begin(), bytes.end());
        // Index 0 picks the first face of a collection file. Empty data is kept from stb_truetype,
        // which takes no length and would read the header regardless.
        const int offset = font->data.empty() ? -1 : stbtt_GetFontOffsetForIndex(font->data.data(), 0);
        if (offset < 0 || !stbtt_InitFont(&font->info, font->data.data(), offset)) {
            Log::Write("Font: cannot read '" + path + "'");
            continue;
        }
        // Takes the index before the push below, so it names the font about to be added.
        set.push_back(static_cast<int>(fonts_.size()));
        fonts_.push_back(std::move(font));
    }
    if (set.empty()) return 0;
    sets_.push_back(std::move(set));
    return static_cast<FontHandle>(sets_.size());
}

// The environment list replaces the built-in candidates instead of extending them. Every existing
// file is returned, in order, so later ones serve as fallbacks for characters the first lacks.
std::vector<std::string> GlyphCache::FindSystemFonts(bool bold) {
    std::vector<std::string> candidates;
    if (const char* env = std::getenv(bold ? "PINSMITH_BOLD_FONTS" : "PINSMITH_FONTS"); env && *env) {
        std::string s = env;
        size_t start = 0;
        while (start <= s.size()) {
            const size_t colon = std::min(s.find(':', start), s.size());
            // Empty segments are dropped: "a::b" gives "a" and "b", and a trailing colon adds
            // nothing.
            if (colon > start) candidates.push_back(s.substr(start, colon - start));
            start = colon + 1;
        }
    } else if (bold) {
        candidates = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                      "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf", "/system/fonts/Roboto-Bold.ttf",
                      "/system/fonts/NotoSansCJK-Regular.ttc"};
    } else {
        candidates = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      "/usr/share/fonts/truetype/nanum/NanumGothic.ttf", "/system/fonts/Roboto-Regular.ttf",
                      "/system/fonts/NotoSansCJK-Regular.ttc"};
    }
    std::vector<std::string> found;
    for (const std::string& c : candidates) {
        std::error_code ec;  // a look, never an open: the path may name a pipe
        if (std::filesystem::is_regular_file(c, ec)) found.push_back(c);
    }
    return found;
}

// Searches once per weight and remembers the outcome, failure included, so a machine without fonts
// does not repeat the file checks and the log line on each text.
FontHandle GlyphCache::SystemFont(bool bold) {
    const int i = bold ? 1 : 0;
    if (!systemTried_[i]) {
        systemTried_[i] = true;
        const std::vector<std::string> paths = FindSystemFonts(bold);
        if (!paths.empty()) systemFont_[i] = AddFontSet(paths);
        // Bold falls back to the regular set before giving up.
        if (!systemFont_[i] && bold) systemFont_[i] = SystemFont(false);
        if (!systemFont_[i] && !bold) Log::Write("Font: no system font found (fonts-dejavu-core, fonts-nanum); text is not drawn");
    }
    return systemFont_[i];
}

// Returns null for an unknown handle or when no system font exists. The entry stays at the same
// address as the map grows, which lets a Run hold it.
GlyphCache::SizeEntry* GlyphCache::Entry(FontHandle set, int pixelSize) {
    if (set == 0) set = SystemFont(false);
    if (set == 0 || set > sets_.size()) return nullptr;
    // The size may differ from the one asked for, so callers scale by the entry's `pixelSize`, not
    // by their own request.
    pixelSize = std::clamp(pixelSize, 1, kPageSize / 2);
    auto& slot = sizes_[SizeKey(set, pixelSize)];
    if (slot) return slot.get();

    slot = std::make_unique<SizeEntry>();
    SizeEntry& e = *slot;
    e.set = set;
    e.pixelSize = pixelSize;
    for (int f : sets_[set - 1]) {
        e.scales.push_back(stbtt_ScaleForMappingEmToPixels(&fonts_[f]->info, static_cast<float>(pixelSize)));
    }
    int ascent = 0, descent = 0, gap = 0;
    // Line metrics come from the first font alone, so a fallback glyph does not change the line
    // height.
    stbtt_GetFontVMetrics(&fonts_[sets_[set - 1][0]]->info, &ascent, &descent, &gap);
    e.ascent = ascent * e.scales[0];
    e.descent = descent * e.scales[0];
    e.lineGap = gap * e.scales[0];
    return &e;
}

// Looks up or creates the metrics without touching the atlas. Unordered map elements do not move
// on rehash, so the returned pointer survives later insertions.
GlyphCache::Glyph* GlyphCache::GetGlyph(SizeEntry& e, uint32_t cp) {
    if (auto it = e.glyphs.find(cp); it != e.glyphs.end()) return &it->second;

    const std::vector<int>& set = sets_[e.set - 1];
    Glyph g;
    // First font of the set that has the code point; else the primary's missing-glyph box.
    int chosen = 0, index = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        // All blanks are looked up as a plain space, so U+3000 gets the space's advance and a tab
        // four times that: 20 px where a space is 5.
        const int gi = stbtt_FindGlyphIndex(&fonts_[set[i]]->info, static_cast<int>(IsBlank(cp) ? ' ' : cp));
        if (gi != 0) {
            chosen = static_cast<int>(i);
            index = gi;
            break;
        }
    }
    const Font& font = *fonts_[set[chosen]];
    const float scale = e.scales[chosen];
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&font.info, index, &adv, &lsb);
    // A position within the set, not in `fonts_`, so it also selects the matching entry of
    // `scales`.
    g.font = chosen;
    g.glyphIndex = index;
    g.advance = adv * scale;
    if (cp == '\t') g.advance *= 4;
    // Measuring needs the advance only: the bitmap goes into the atlas when the glyph is first
    // drawn, so sizes that are only tried (fitting a label) take no atlas room or time.
    g.unplaced = !IsBlank(cp) && !stbtt_IsGlyphEmpty(&font.info, index);
    return &e.glyphs.emplace(cp, g).first->second;
}

void GlyphCache::Place(SizeEntry& e, Glyph& g) {
    if (!g.unplaced) return;
    // Cleared before the attempt: a glyph that gets no room keeps page -1 and is not tried again
    // in each frame.
    g.unplaced = false;
    Rasterise(g, *fonts_[sets_[e.set - 1][g.font]], e.scales[g.font]);
}

void GlyphCache::Bake(SizeEntry& e) {
    if (e.baked) return;
    e.baked = true;
    // The common set at once, the first time a size is drawn, so the first frames of a label
    // do not trickle uploads. Not for display sizes (a title's few letters): the whole set
    // there is a large part of a page, rasterised for a handful of glyphs.
    if (e.pixelSize > kBakeMaxPixels) return;
    // Printable ASCII. Characters outside it, and all characters at larger sizes, are placed one
    // by one as Layout meets them.
    for (uint32_t cp = 32; cp < 127; ++cp) Place(e, *GetGlyph(e, cp));
}

// Puts the bitmap on the last page, in rows called shelves; earlier pages are not revisited.
// Returns false, leaving `page` at -1, when the box is empty or too big for a page.
bool GlyphCache::Rasterise(Glyph& g, const Font& font, float scale) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&font.info, g.glyphIndex, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return false;
    if (w + 2 > kPageSize || h + 2 > kPageSize) return false;

    // Shelf packing with a one-pixel gap so linear filtering does not bleed between glyphs.
    if (pages_.empty()) pages_.emplace_back();
    Page* page = &pages_.back();
    // A full shelf is closed by moving below its tallest glyph. The height test comes after this
    // because it needs the new `penY`.
    if (page->penX + w + 1 > kPageSize) {
        page->penX = 1;
        page->penY += page->shelfHeight + 1;
        page->shelfHeight = 0;
    }
    if (page->penY + h + 1 > kPageSize) {
        pages_.emplace_back();
        // Fetched again because growing `pages_` can move its elements.
        page = &pages_.back();
    }
    g.page = static_cast<int>(pages_.size()) - 1;
    g.x = page->penX;
    g.y = page->penY;
    g.w = w;
    g.h = h;
    g.xoff = x0;
    g.yoff = y0;
    stbtt_MakeGlyphBitmap(&font.info, page->pixels.get() + g.y * kPageSize + g.x, w, h, kPageSize, scale, scale,
                          g.glyphIndex);
    page->penX += w + 1;
    // The open shelf may still grow, since nothing lies beneath it yet.
    page->shelfHeight = std::max(page->shelfHeight, h);
    // Widens the changed rows, bottom exclusive: rows 1 to 13 plus a glyph at y 14 with height 10
    // become 1 to 24.
    if (page->IsDirty()) {
        page->dirtyTop = std::min(page->dirtyTop, g.y);
        page->dirtyBottom = std::max(page->dirtyBottom, g.y + h);
    } else {
        page->dirtyTop = g.y;
        page->dirtyBottom = g.y + h;
    }
    return true;
}

void GlyphCache::ClearDirty(int i) {
    if (i < 0 || i >= PageCount()) return;
    // Top at the page size and bottom at 0 make an empty range.
    pages_[static_cast<size_t>(i)].dirtyTop = kPageSize;
    pages_[static_cast<size_t>(i)].dirtyBottom = 0;
}

float GlyphCache::LineHeight(FontHandle font, float fontSize) {
    SizeEntry* e = Entry(font, static_cast<int>(std::lround(fontSize)));
    if (!e) return 0;
    // Undoes the rounding to whole pixels: size 12.4 uses the 12 px entry, and its height is
    // multiplied by 12.4 / 12.
    return (e->ascent - e->descent + e->lineGap) * (fontSize / static_cast<float>(e->pixelSize));
}

// Resolves glyphs and breaks lines, in pixels of the size glyphs are rasterised at.
void GlyphCache::Shape(const TextDraw& text, float pixelScale, Run& run) {
    // Written as a negated comparison so that NaN is caught too. A bad scale counts as 1; a bad
    // font size leaves `run.entry` null, which callers take as nothing to lay out.
    if (!(pixelScale > 0) || !std::isfinite(pixelScale)) pixelScale = 1;
    if (!(text.fontSize > 0) || !std::isfinite(text.fontSize)) return;
    const int px = static_cast<int>(std::lround(text.fontSize * pixelScale));
    run.entry = Entry(text.font, px);
    if (!run.entry) return;
    // The real ratio after rounding and clamping: size 15 at scale 1.5 asks for 22.5, gets 23 px,
    // and the ratio is 23 / 15, not 1.5.
    run.scale = static_cast<float>(run.entry->pixelSize) / text.fontSize;

    for (uint32_t cp : DecodeUtf8(text.text)) {
        if (cp == '\r') continue;
        run.codepoints.push_back(cp);
        run.items.push_back(cp == '\n' ? nullptr : GetGlyph(*run.entry, cp));
    }
    const size_t n = run.items.size();
    run.kern.assign(n, 0.0f);
    const std::vector<int>& set = sets_[run.entry->set - 1];
    for (size_t i = 0; i + 1 < n; ++i) {
        const Glyph* a = run.items[i];
        const Glyph* b = run.items[i + 1];
        // Kerning exists only within one font, as glyph indices of different fonts are unrelated.
        if (a && b && a->font == b->font && a->font >= 0) {
            run.kern[i] = stbtt_GetGlyphKernAdvance(&fonts_[set[a->font]]->info, a->glyphIndex, b->glyphIndex) *
                          run.entry->scales[a->font];
        }
    }

    const float maxWidth = text.rect.width * run.scale;
    const bool wrap = text.wrap && maxWidth > 0;
    auto widthOf = [&](size_t b, size_t e) {
        float w = 0;
        // The kerning after the last glyph is left out, since it belongs to a pair that the range
        // does not contain. The range must hold no newline, whose item is null.
        for (size_t k = b; k < e; ++k) w += run.items[k]->advance + (k + 1 < e ? run.kern[k] : 0.0f);
        return w;
    };
    auto push = [&](size_t b, size_t e) {
        while (e > b && IsBlank(run.codepoints[e - 1])) --e;
        run.lines.push_back({b, e, widthOf(b, e)});
    };

    size_t start = 0;
    size_t lastBlank = SIZE_MAX;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t cp = run.codepoints[i];
        if (cp == '\n') {
            push(start, i);
            start = i + 1;
            lastBlank = SIZE_MAX;
            continue;
        }
        if (IsBlank(cp)) {
            lastBlank = i;
            continue;
        }
        if (!wrap || i == start) continue;
        const float needed = widthOf(start, i + 1);
        // With 10 px advances, no kerning and a 35 px limit, "aa bb" reaches 40 at the last letter
        // and breaks at the blank, giving "aa" and "bb".
        if (needed <= maxWidth + 0.01f) continue;
        // Break at the last blank of this line; a word wider than the line breaks where it overflows.
        if (lastBlank != SIZE_MAX && lastBlank > start) {
            push(start, lastBlank);
            start = lastBlank + 1;
            while (start < i && IsBlank(run.codepoints[start])) ++start;
        } else {
            push(start, i);
            start = i;
        }
        lastBlank = SIZE_MAX;
    }
    // Runs even for empty text, so a Run with an entry has at least one line: empty text measures
    // one line high, and a trailing newline adds an empty line.
    push(start, n);
}

void GlyphCache::Layout(const TextDraw& text, float pixelScale, std::vector<GlyphQuad>& out) {
    Run run;
    Shape(text, pixelScale, run);
    if (!run.entry || run.lines.empty()) return;
    SizeEntry& e = *run.entry;
    Bake(e);
    const float s = run.scale;
    const float lineHeight = (e.ascent - e.descent + e.lineGap) * text.lineSpacing;
    // Line spacing applies between lines only, so a single line is as high as ascent minus descent
    // whatever the spacing.
    const float blockHeight = lineHeight * static_cast<float>(run.lines.size() - 1) + (e.ascent - e.descent);

    // Work in pixels so baselines and pens land on whole pixels, then map back to UI units.
    const float left = text.rect.x * s, right = (text.rect.x + text.rect.width) * s;
    const float bottom = text.rect.y * s, top = (text.rect.y + text.rect.height) * s;
    float blockTop = top;
    // y grows upwards here: a 40 px block in a box from 0 to 100 starts at 70 and ends at 30.
    if (text.vAlign == VAlign::Middle) blockTop = (top + bottom + blockHeight) * 0.5f;
    if (text.vAlign == VAlign::Bottom) blockTop = bottom + blockHeight;
    float baseline = std::round(blockTop - e.ascent);

    const float inv = 1.0f / static_cast<float>(kPageSize);
    for (const Line& line : run.lines) {
        float pen = left;
        if (text.hAlign == HAlign::Center) pen = (left + right - line.width) * 0.5f;
        if (text.hAlign == HAlign::Right) pen = right - line.width;
        pen = std::round(pen);
        for (size_t k = line.begin; k < line.end; ++k) {
            Glyph* g = run.items[k];
            Place(e, *g);
            if (g->page >= 0) {
                GlyphQuad q;
                // Only the drawn position is rounded; the pen keeps its fraction, so rounding
                // errors do not add up along the line.
                const float x0 = std::round(pen) + static_cast<float>(g->xoff);
                // `yoff` counts downwards from the baseline: with baseline 50, yoff -10 and height
                // 12, the quad spans 60 down to 48.
                const float yTop = baseline - static_cast<float>(g->yoff);
                q.min = Vec2{x0, yTop - static_cast<float>(g->h)} / s;
                q.max = Vec2{x0 + static_cast<float>(g->w), yTop} / s;
                q.uvTopLeft = Vec2{static_cast<float>(g->x), static_cast<float>(g->y)} * inv;
                q.uvBottomRight = Vec2{static_cast<float>(g->x + g->w), static_cast<float>(g->y + g->h)} * inv;
                q.page = g->page;
                out.push_back(q);
            }
            pen += g->advance + (k + 1 < line.end ? run.kern[k] : 0.0f);
        }
        baseline -= std::round(lineHeight);
    }
}

// Shapes at pixel scale 1, so sizes and line breaks can differ slightly from a Layout at another
// scale.
Vec2 GlyphCache::Measure(const TextDraw& text) {
    Run run;
    Shape(text, 1.0f, run);
    if (!run.entry || run.lines.empty()) return {0, 0};
    const SizeEntry& e = *run.entry;
    float width = 0;
    for (const Line& l : run.lines) width = std::max(width, l.width);
    const float lineHeight = (e.ascent - e.descent + e.lineGap) * text.lineSpacing;
    const float height = lineHeight * static_cast<float>(run.lines.size() - 1) + (e.ascent - e.descent);
    return Vec2{width, height} / run.scale;
}

// Returns the requested size if it fits, else the largest fitting whole size. When even the
// smallest whole size tried is too big, the minimum comes back although the text may overflow.
float GlyphCache::FitFontSize(const TextDraw& text, float minFontSize) {
    if (!(text.fontSize > 0) || !std::isfinite(text.fontSize)) return text.fontSize;
    if (!(minFontSize > 0) || !std::isfinite(minFontSize)) minFontSize = 1.0f;
    minFontSize = std::min(minFontSize, text.fontSize);
    TextDraw probe = text;
    auto fits = [&](float size) {
        probe.fontSize = size;
        const Vec2 m = Measure(probe);
        return m.x <= text.rect.width + 0.5f && m.y <= text.rect.height + 0.5f;
    };
    if (fits(text.fontSize)) return text.fontSize;
    // Glyphs come in whole pixel sizes: search those, largest fitting first.
    int lo = static_cast<int>(std::ceil(minFontSize)), hi = static_cast<int>(std::floor(text.fontSize));
    // Establishes what the search relies on: `lo` fits. The range can be empty, as with minimum
    // 12.2 and size 12.8, where `lo` is 13 and `hi` 12.
    if (hi < lo || !fits(static_cast<float>(lo))) return minFontSize;
    while (lo < hi) {
        // Rounds up so the range shrinks at each step; with 10 and 11, rounding down would retry
        // 10 forever. From 8 to 20 with 13 the largest fit, it tries 14, 11, 12 and 13.
        const int mid = (lo + hi + 1) / 2;
        if (fits(static_cast<float>(mid))) lo = mid;
        else hi = mid - 1;
    }
    return static_cast<float>(lo);
}

}  // namespace ps
