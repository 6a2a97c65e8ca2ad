/*
 * Lays out the result card each time its object is enabled, from the outcome GameMgr holds at that
 * moment. Positions are measured from the card's middle, y upwards.
 */
#include "flow/ResultCard.h"

#include "flow/GameMgr.h"
#include "platform/Log.h"

namespace ps {

void ResultCard::OnEnable() {
    GameMgr* gm = gameMgr.Get();
    if (!gm) {
        Log::Write(" ResultCard: gameMgr is not set; the card keeps its last layout");
        return;
    }
    Layout(gm->bNowWin);
}

void ResultCard::Layout(bool win) {
    const float height = win ? kWinHeight : kLossHeight;
    for (UIRect* r : {rcCard.Get(), rcCardShadow.Get()})
        if (r) r->sizeDelta = {kWidth, height};
    const float top = height * 0.5f;
    if (UIText* t = txtTitle.Get()) {
        t->text = win ? kWinTitle : kLossTitle;
        t->color = win ? winInk : lossInk;
        if (auto* r = t->gameObject()->GetComponent<UIRect>()) r->anchoredPosition = {0, top - kTitleFromTop};
    }
    // The buttons share the space under the title, centred in it.
    const float below = top - 2 * kTitleFromTop;  // the title's lower edge, with its own margin below
    const float bottom = -top;
    // Both heights give -46: a win has (26 - 150) / 2 + 16, a loss (91 - 215) / 2 + 16.
    const float middle = (below + bottom) * 0.5f + 16;
    // Half the distance between button centres, (104 + 34) / 2 = 69: after a loss Next sits at 23
    // and Retry at -115.
    const float step = (kButtonHeight + kButtonGap) * 0.5f;
    if (UIRect* r = rcNext.Get()) r->anchoredPosition = {0, win ? middle : middle + step};
    if (UIRect* r = rcRetry.Get()) r->anchoredPosition = {0, middle - step};
}

}  // namespace ps
