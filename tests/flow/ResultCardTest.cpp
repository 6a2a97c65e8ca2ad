// The result card as drawn: after a win its title and Next fill it, with no blank half; after a
// loss the title reads differently and Retry sits under Next.
#include <gtest/gtest.h>

#include <cstdlib>

#include "flow/GameMgr.h"
#include "platform/SceneManager.h"
#include "platform/UI.h"
#include "platform/backend/sdl/SdlBackend.h"
#include "support/DrawnSceneTest.h"
#include "support/Skips.h"

namespace ps {
namespace {


bool Near(std::array<uint8_t, 4> p, int r, int g, int b, int tolerance = 24) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

// Rows of the rect [y0, y1) (game pixels, bottom-left origin) holding pixels of that colour.
int RowsWith(const Screenshot::Image& img, const Rect& r, float y0, float y1, int red, int green, int blue) {
    int rows = 0;
    for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
        bool found = false;
        for (int x = static_cast<int>(r.x) + 20; x < static_cast<int>(r.x + r.width) - 20 && !found; ++x)
            found = Near(img.At(x, img.height - 1 - y), red, green, blue);
        rows += found;
    }
    return rows;
}

using ResultCardTest = test::DrawnSceneTest;

TEST_F(ResultCardTest, AWinFillsTheCardAndALossReadsDifferently) {
    ASSERT_NE(SceneManager::LoadScene("GamePlay"), nullptr);
    RunFor(0.3);
    SceneObject* gmObj = SceneObject::Find("GameMgr");
    ASSERT_NE(gmObj, nullptr);
    GameMgr* gm = gmObj->GetComponent<GameMgr>();
    ASSERT_TRUE(gm && gm->goPanBtn);
    Transform* cardT = gm->goPanBtn->transform().Find("Card");
    Transform* titleT = cardT ? cardT->Find("ResultTitle") : nullptr;
    ASSERT_TRUE(cardT && titleT);
    SceneObject* card = cardT->gameObject();
    SceneObject* title = titleT->gameObject();

    struct Case {
        bool win;
        const char* title;
    };
    for (const Case c : {Case{true, "Healed!"}, Case{false, "Not healed"}}) {
        SCOPED_TRACE(c.title);
        gm->bNowWin = c.win;
        gm->FinReaction();
        Step();
        const Screenshot::Image img = backend.Capture();
        ASSERT_EQ(img.width, 720);
        Screenshot::WritePng(::testing::TempDir() + (c.win ? "result_card_win.png" : "result_card_loss.png"), img);
        EXPECT_EQ(title->GetComponent<UIText>()->text, c.title);

        const Rect r = card->GetComponent<UIRect>()->ScreenRect();
        const float mid = r.y + r.height / 2;
        // The buttons' faces: Next mint, Retry coral.
        const int nextLow = RowsWith(img, r, r.y, mid, 77, 179, 148);
        const int nextHigh = RowsWith(img, r, mid, r.y + r.height, 77, 179, 148);
        const int retryLow = RowsWith(img, r, r.y, mid, 227, 92, 84);
        if (c.win) {
            // Next alone, across the middle: both halves hold some of it.
            EXPECT_GT(nextLow, 20) << "the card's lower half is blank after a win";
            EXPECT_GT(nextHigh, 0);
            EXPECT_EQ(retryLow, 0) << "no Retry after a win";
        } else {
            EXPECT_GT(nextHigh, 20) << "Next above the middle";
            EXPECT_GT(retryLow, 40) << "Retry below it";
        }
        // The title's ink in the card's top quarter: dark mint after a win, coral after a loss.
        const int winInk = RowsWith(img, r, r.y + r.height * 0.75f, r.y + r.height, 51, 140, 115);
        const int lossInk = RowsWith(img, r, r.y + r.height * 0.75f, r.y + r.height, 227, 92, 84);
        EXPECT_GT(c.win ? winInk : lossInk, 10);
        EXPECT_EQ(c.win ? lossInk : winInk, 0);
        gm->goPanBtn->SetActive(false);
    }
}

}  // namespace
}  // namespace ps
