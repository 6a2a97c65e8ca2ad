// The result panel's card, laid out for what it offers each time the panel shows: a title
// that says how the stage went, then Next alone in the middle after a win, or Next above Retry
// after a loss. The buttons and what they do stay GameMgr's.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/UI.h"

namespace ps {

class GameMgr;

class ResultCard : public Behaviour {
public:
    // Set by the scene.
    Ref<GameMgr> gameMgr;       ///< its bNowWin picks the layout
    Ref<UIRect> rcCard;
    Ref<UIRect> rcCardShadow;
    Ref<UIText> txtTitle;
    Ref<UIRect> rcNext;
    Ref<UIRect> rcRetry;
    Color winInk{0.2f, 0.55f, 0.45f, 1};   ///< the title's colour after a win
    Color lossInk{0.89f, 0.36f, 0.33f, 1}; ///< and after a loss

    /// On the panel's object: every time it shows, the card follows the stage's outcome.
    void OnEnable() override;
    /// Sizes the card and places the title and the buttons for a win or a loss.
    void Layout(bool win);

    static constexpr const char* kWinTitle = "Healed!";
    static constexpr const char* kLossTitle = "Not healed";
    static constexpr float kWidth = 460;          ///< canvas units
    static constexpr float kWinHeight = 300;      ///< title and one button
    static constexpr float kLossHeight = 430;     ///< title and two buttons
    static constexpr float kTitleFromTop = 62;    ///< title centre below the card's top edge
    static constexpr float kButtonGap = 34;       ///< between Next and Retry
    static constexpr float kButtonHeight = 104;
};

}  // namespace ps
