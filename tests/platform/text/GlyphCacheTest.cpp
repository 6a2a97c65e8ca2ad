/*
 * These tests drive a glyph cache with real Latin and Hangul fonts, covering fallback between
 * fonts, alignment, wrapping, size fitting, atlas upkeep and bad input. Text builds a draw
 * request, Lay turns it into quads and reduces them to bounds and a count, and Measure gives the
 * size without quads. The atlas tests clear the pages' dirty flags after one layout, so that a
 * flag set later shows that another layout added glyphs.
 */
#include "platform/text/GlyphCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/Log.h"
#include "support/Skips.h"

namespace ps {
namespace {

const char* const kLatin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kHangul = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

class GlyphCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both files are probed before anything is loaded, because the width comparisons and
        // fallback checks need these two particular fonts.
        if (!std::ifstream(kLatin).good() || !std::ifstream(kHangul).good()) {
            PS_SKIP_UNLESS_CI("fonts-dejavu-core and fonts-nanum are needed");
        }
        // The order matters: the Latin font is the primary and the Hangul font only fills in what
        // it lacks.
        both = cache.AddFontSet({kLatin, kHangul});
        ASSERT_NE(both, 0u);
    }

    struct Box {
        // The bounds start inverted so that the first quad replaces both corners. With no quads
        // they stay inverted, so check the glyph count before trusting them.
        Vec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
        size_t glyphs = 0;
    };
    Box Lay(const TextDraw& t) {
        std::vector<GlyphCache::GlyphQuad> quads;
        cache.Layout(t, 1.0f, quads);
        Box b;
        for (const auto& q : quads) {
            b.min = glm::min(b.min, q.min);
            b.max = glm::max(b.max, q.max);
        }
        b.glyphs = quads.size();
        return b;
    }
    TextDraw Text(const std::string& s, Rect r = {0, 0, 200, 100}) {
        TextDraw t;
        t.text = s;
        t.rect = r;
        t.fontSize = 20;
        t.font = both;
        return t;
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // cache and no pages left by another.
    GlyphCache cache;
    FontHandle both = 0;
};

TEST_F(GlyphCacheTest, HangulComesFromTheFallbackAndLatinFromThePrimary) {
    const FontHandle latinOnly = cache.AddFontSet({kLatin});
    const FontHandle hangulOnly = cache.AddFontSet({kHangul});
    TextDraw hangul = Text("침술가나다");
    TextDraw latin = Text("Needle");
    // The request is taken by value, so swapping the font here leaves the caller's copy as it was.
    auto width = [&](TextDraw t, FontHandle f) {
        t.font = f;
        return cache.Measure(t).x;
    };
    // Equal widths under the pair and under a single font show which font supplied the glyphs; the
    // unequal checks prove that the two fonts really differ for this text.
    EXPECT_FLOAT_EQ(width(hangul, both), width(hangul, hangulOnly));
    EXPECT_NE(width(hangul, both), width(hangul, latinOnly)) << "DejaVu has no Hangul; it would draw boxes";
    EXPECT_FLOAT_EQ(width(latin, both), width(latin, latinOnly));
    EXPECT_NE(width(latin, both), width(latin, hangulOnly));
    EXPECT_EQ(Lay(Text("침술 가나다")).glyphs, 5u) << "every syllable is drawn, the blank is not";
}

TEST_F(GlyphCacheTest, AlignsInsideTheRect) {
    struct Case {
        HAlign h;
        VAlign v;
    };
    const Case cases[] = {{HAlign::Left, VAlign::Top},      {HAlign::Center, VAlign::Middle},
                          {HAlign::Right, VAlign::Bottom},  {HAlign::Left, VAlign::Bottom},
                          {HAlign::Right, VAlign::Top},     {HAlign::Center, VAlign::Top}};
    // The y axis points up: the top edge is at y + height = 200 and the bottom at 100. At font
    // size 20, top alignment expects the highest ink near 195, and bottom alignment expects the
    // lowest near 104.8.
    const Rect r{50, 100, 200, 100};
    for (const Case& c : cases) {
        TextDraw t = Text("Hi", r);
        t.hAlign = c.h;
        t.vAlign = c.v;
        const Box b = Lay(t);
        const std::string what = "h" + std::to_string(static_cast<int>(c.h)) + " v" + std::to_string(static_cast<int>(c.v));
        ASSERT_EQ(b.glyphs, 2u) << what;
        if (c.h == HAlign::Left) {
            EXPECT_NEAR(b.min.x, r.x, 3) << what;
        }
        if (c.h == HAlign::Right) {
            EXPECT_NEAR(b.max.x, r.x + r.width, 3) << what;
        }
        if (c.h == HAlign::Center) {
            EXPECT_NEAR((b.min.x + b.max.x) / 2, r.x + r.width / 2, 2) << what;
        }
        // Cap height glyphs: the ascender gap above, the descender gap below.
        if (c.v == VAlign::Top) {
            EXPECT_NEAR(b.max.y, r.y + r.height - 0.25f * t.fontSize, 0.2f * t.fontSize) << what;
        }
        if (c.v == VAlign::Bottom) {
            EXPECT_NEAR(b.min.y, r.y + 0.24f * t.fontSize, 0.15f * t.fontSize) << what;
        }
        if (c.v == VAlign::Middle) {
            EXPECT_NEAR((b.min.y + b.max.y) / 2, r.y + r.height / 2, 0.2f * t.fontSize) << what;
        }
    }
}

TEST_F(GlyphCacheTest, WrapsAtBlanksAndBreaksWordsWiderThanTheLine) {
    const float line = cache.LineHeight(both, 20);
    ASSERT_GT(line, 20);
    TextDraw one = Text("aaa bbb ccc");
    const float full = cache.Measure(one).x;

    // Seven tenths of the full width leaves room for two of the three words but not for all, so
    // one break at a blank gives two lines.
    TextDraw wrapped = Text("aaa bbb ccc", {0, 0, full * 0.7f, 300});
    wrapped.wrap = true;
    const Vec2 size = cache.Measure(wrapped);
    EXPECT_LE(size.x, full * 0.7f);
    EXPECT_NEAR(size.y, cache.Measure(one).y + line, 1.0f) << "two lines";
    EXPECT_LE(Lay(wrapped).max.x, full * 0.7f + 1);

    // The width is about three average characters of the sample, so twelve letters with no blank
    // must break inside the word and need four lines or more.
    TextDraw word = Text("abcdefghijkl", {0, 0, full / 11 * 3, 300});
    word.wrap = true;
    const Box b = Lay(word);
    // Breaking inside a word must neither drop nor repeat a letter.
    EXPECT_EQ(b.glyphs, 12u);
    EXPECT_LE(b.max.x, word.rect.width + 1);
    EXPECT_GE(cache.Measure(word).y, cache.Measure(one).y + 3 * line - 1) << "at least four lines";

    TextDraw unwrapped = Text("aaa bbb ccc", wrapped.rect);
    EXPECT_NEAR(cache.Measure(unwrapped).y, cache.Measure(one).y, 0.01f) << "no wrap: one line overflowing";
    // Three newlines make four lines, the empty one included, which adds three line heights to the
    // single-line size.
    TextDraw breaks = Text("a\nb\n\nc");
    EXPECT_NEAR(cache.Measure(breaks).y, cache.Measure(one).y + 3 * line, 1.0f);
}

TEST_F(GlyphCacheTest, FitFontSizeShrinksUntilTheWrappedTextFitsItsRect) {
    struct Case {
        const char* what;
        std::string text;
        Rect rect;
        bool wrap;
    };
    const std::string longLine = "Thank you, Doctor! I feel ten years younger, and my knees agree with me today!";
    const Case cases[] = {
        {"fits already: unchanged", "short", {0, 0, 200, 100}, true},
        {"too many wrapped lines for the height", longLine, {0, 0, 300, 60}, true},
        {"one unwrapped line too wide", longLine, {0, 0, 300, 60}, false},
        {"a word wider than the line", "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", {0, 0, 120, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextDraw t = Text(c.text, c.rect);
        t.fontSize = 40;
        t.wrap = c.wrap;
        const float size = cache.FitFontSize(t, 4);
        ASSERT_GE(size, 4.0f);
        ASSERT_LE(size, 40.0f);
        t.fontSize = size;
        const Vec2 m = cache.Measure(t);
        EXPECT_LE(m.x, c.rect.width + 0.5f);
        EXPECT_LE(m.y, c.rect.height + 0.5f);
        // A result below the starting 40 means shrinking took place, so one unit more must
        // overflow in width or height. At 40 the text fitted from the start and there is no such
        // bound to test.
        if (size < 40.0f) {
            t.fontSize = size + 1;  // the largest size that fits
            const Vec2 bigger = cache.Measure(t);
            EXPECT_TRUE(bigger.x > c.rect.width + 0.5f || bigger.y > c.rect.height + 0.5f);
        }
    }
    // Nothing fits: the smallest size; bad sizes come back unchanged.
    TextDraw t = Text(longLine, {0, 0, 40, 10});
    t.fontSize = 40;
    EXPECT_EQ(cache.FitFontSize(t, 12), 12.0f);
    t.fontSize = std::nanf("");
    // NaN never compares equal to itself, so the unchanged value has to be tested with isnan.
    EXPECT_TRUE(std::isnan(cache.FitFontSize(t, 12)));
}

// Fitting a label tries several sizes; only the one drawn may fill the atlas. Baking every
// tried size filled a page on the boot screen alone.
TEST_F(GlyphCacheTest, MeasuringAndFittingPutNothingInTheAtlas) {
    TextDraw t = Text("Pinsmith needles", Rect{0, 0, 120, 40});
    t.fontSize = 90;
    const float fitted = cache.FitFontSize(t, 10);
    EXPECT_LT(fitted, 90.0f);
    cache.Measure(t);
    // This must come before the first Lay, since laying out is what creates the page expected
    // below.
    EXPECT_EQ(cache.PageCount(), 0) << "measuring rasterised glyphs";

    t.fontSize = fitted;
    EXPECT_EQ(Lay(t).glyphs, 15u) << "every letter is drawn, the blank is not";
    EXPECT_EQ(cache.PageCount(), 1);
}

// A title's size takes its own letters only; text sizes take the printable set at once.
TEST_F(GlyphCacheTest, OnlyTextSizesBakeTheCommonSet) {
    struct Case {
        float size;
        bool baked;
    };
    // The sizes straddle the limit: 64 is the last that bakes the common set and 65 the first that
    // does not.
    for (const Case c : {Case{20, true}, Case{64, true}, Case{65, false}, Case{110, false}}) {
        GlyphCache fresh;
        ASSERT_NE(fresh.AddFontSet({kLatin}), 0u);
        TextDraw t = Text("Pin", Rect{0, 0, 600, 200});
        // Text fills in the handle from the fixture's cache, so it is replaced by 1, the handle
        // used for the first set added to the fresh cache.
        t.font = 1;
        t.fontSize = c.size;
        std::vector<GlyphCache::GlyphQuad> quads;
        fresh.Layout(t, 1.0f, quads);
        // Clearing the flags after "Pin" means that only glyphs added for "Needle" can set them
        // again.
        for (int i = 0; i < fresh.PageCount(); ++i) fresh.ClearDirty(i);
        t.text = "Needle";  // none of these letters was in "Pin"
        quads.clear();
        fresh.Layout(t, 1.0f, quads);
        bool dirty = false;
        for (int i = 0; i < fresh.PageCount(); ++i) dirty = dirty || fresh.GetPage(i).IsDirty();
        // At size 20 the letters of "Needle" are already in the atlas and the pages stay clean; at
        // 65 they must be added, which marks a page dirty.
        EXPECT_EQ(dirty, !c.baked) << "size " << c.size;
    }
}

TEST_F(GlyphCacheTest, GlyphsRasteriseOnceAndNewOnesMarkTheirRows) {
    Lay(Text("Stage 7"));
    for (int i = 0; i < cache.PageCount(); ++i) cache.ClearDirty(i);
    Lay(Text("Stage 7 again"));
    for (int i = 0; i < cache.PageCount(); ++i) EXPECT_FALSE(cache.GetPage(i).IsDirty()) << "ASCII is baked with the size";

    Lay(Text("단계"));
    bool dirty = false;
    for (int i = 0; i < cache.PageCount(); ++i) dirty = dirty || cache.GetPage(i).IsDirty();
    EXPECT_TRUE(dirty) << "new Hangul glyphs are added on demand";
    for (int i = 0; i < cache.PageCount(); ++i) cache.ClearDirty(i);
    // Repeating the same syllables must find them in the atlas; a dirty page here would mean they
    // were rasterised again.
    Lay(Text("단계"));
    for (int i = 0; i < cache.PageCount(); ++i) EXPECT_FALSE(cache.GetPage(i).IsDirty());
}

TEST_F(GlyphCacheTest, BadInputDrawsWhatItCanWithoutCrashing) {
    Log::StartCapture();
    EXPECT_EQ(cache.AddFontSet({"/nonexistent/font.ttf"}), 0u);
    // One missing file does not spoil the set: the handle is valid as long as another font loads.
    // Only a set with no usable font gives 0.
    EXPECT_NE(cache.AddFontSet({"/nonexistent/font.ttf", kLatin}), 0u);
    // Each of the two calls names one missing file, and each logs one message.
    EXPECT_EQ(Log::Captured().size(), 2u);
    Log::StopCapture();

    // The six glyphs are a, two invalid bytes, b, and the two bytes of a cut-off three-byte
    // sequence, counted one by one. The literal is split because the b would otherwise be read as
    // another hex digit of the escape before it.
    EXPECT_EQ(Lay(Text("a\xff\xfe" "b\xe2\x82")).glyphs, 6u) << "each bad byte shows as a replacement glyph";
    TextDraw zero = Text("abc");
    zero.fontSize = 0;
    EXPECT_EQ(Lay(zero).glyphs, 0u);
    TextDraw unknownFont = Text("abc");
    // A handle that was never issued draws nothing; it does not fall back to a loaded font.
    unknownFont.font = 999;
    EXPECT_EQ(Lay(unknownFont).glyphs, 0u);
    EXPECT_EQ(Lay(Text("")).glyphs, 0u);
}

}  // namespace
}  // namespace ps
