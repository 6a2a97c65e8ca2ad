// The captions of the play scene: every line of the word files fits its caption's box at the
// size the label is drawn at, the boxes lie on the screen, and the help balloon keeps clear of
// the level badge and the settings gear.
#include <string>
#include <vector>

#include "feedback/FxMgr.h"
#include "feedback/WordsDataMgr.h"
#include "platform/UI.h"
#include "platform/text/GlyphCache.h"
#include "support/SceneTest.h"
#include "support/Skips.h"

namespace ps {
namespace {

// Checks geometry only, on the real GamePlay scene that SetUp loads and runs for 0.2 s before each
// test. One test measures the word lines with a GlyphCache of its own and compares the results
// with the labels' screen rectangles. The other looks up objects by name through RectOf and
// compares them in pairs with Overlap.
class CaptionLayoutTest : public test::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        LaunchOptions::testers = true;  // the "T" button is laid out too
        ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
        RunFor(0.2);
    }
    // Falls back to walking all objects of the loaded scenes when Find returns nothing; if several
    // share the name there, the last one wins. A missing object or UIRect fails the test here and
    // yields an empty Rect, so the caller carries on; that failure is the signal, since an empty
    // Rect may well overlap nothing.
    static Rect RectOf(const std::string& name) {
        SceneObject* o = SceneObject::Find(name);
        if (!o) {
            for (Scene* s : SceneManager::Loaded())
                for (SceneObject* each : s->AllObjects())
                    if (each->name == name) o = each;
        }
        UIRect* r = o ? o->GetComponent<UIRect>() : nullptr;
        EXPECT_NE(r, nullptr) << name;
        return r ? r->ScreenRect() : Rect{};
    }
    // The comparisons are strict, so boxes that merely share an edge do not overlap: with a ending
    // at x = 10 and b starting at 10, 10 < 10 is false.
    static bool Overlap(const Rect& a, const Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }
};

TEST_F(CaptionLayoutTest, EveryWordLineFitsItsCaptionBoxOnTheScreen) {
    GlyphCache cache;
    const FontHandle bold = cache.AddFontSet(GlyphCache::FindSystemFonts(true));
    if (bold == 0) PS_SKIP_UNLESS_CI("no system font (fonts-dejavu-core)");
    FxMgr* fx = FxMgr::Instance();
    WordsDataMgr* words = fx ? fx->wordsData.Get() : nullptr;
    ASSERT_NE(words, nullptr);
    const struct {
        UIText* label;
        const std::vector<std::string>* lines;
    } captions[] = {{fx->txtHelp.Get(), &words->helpList}, {fx->txtSuccess.Get(), &words->thanksList}, {fx->txtOuch.Get(), &words->ouchList}};

    const Rect screen{0, 0, static_cast<float>(Screen::width), static_cast<float>(Screen::height)};
    for (const auto& c : captions) {
        ASSERT_NE(c.label, nullptr);
        // With an empty list the loop over the lines would pass without measuring anything.
        ASSERT_FALSE(c.lines->empty());
        const std::string name = c.label->gameObject()->name;
        const Rect box = c.label->gameObject()->GetComponent<UIRect>()->ScreenRect();
        const Rect parent = c.label->gameObject()->transform().Parent()->gameObject()->GetComponent<UIRect>()->ScreenRect();
        EXPECT_GE(box.x, screen.x) << name;
        EXPECT_LE(box.x + box.width, screen.width) << name;
        EXPECT_GE(box.y, parent.y) << name << ": the text stays inside its balloon";
        EXPECT_LE(box.y + box.height, parent.y + parent.height) << name;
        for (const std::string& line : *c.lines) {
            // As the window draws it (the canvas is 1:1 at 720 x 1280).
            TextDraw d;
            d.text = line;
            d.rect = box;
            d.fontSize = c.label->fontSize;
            d.wrap = c.label->wrap;
            d.font = bold;
            // Text, box, wrap and font have to be set before this call, because the fitted size is
            // worked out from them. A line still too big at the fitted size fails the two checks
            // below.
            if (c.label->bestFit) d.fontSize = cache.FitFontSize(d, c.label->minFontSize);
            const Vec2 m = cache.Measure(d);
            EXPECT_LE(m.x, box.width + 0.5f) << name << ": \"" << line << "\"";
            EXPECT_LE(m.y, box.height + 0.5f) << name << ": \"" << line << "\"";
        }
    }
}

TEST_F(CaptionLayoutTest, TheHelpBalloonNeverCoversTheBadgeOrTheGear) {
    const Rect balloon = RectOf("BalloonText");
    for (const char* name : {"LevelBadge", "LevelShadow", "BtnSettings", "BtnTest"})
        EXPECT_FALSE(Overlap(balloon, RectOf(name))) << name;
}

}  // namespace
}  // namespace ps
