// Fits a UI panel to the screen's safe area, so nothing sits under a notch.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Screen.h"
#include "platform/UI.h"

namespace ps {

class UIModify4Notch : public Behaviour {
public:
    Ref<UIRect> Panel;     ///< this object's rectangle, taken at creation
    Rect LastSafeArea{};   ///< the safe area last applied

    void OnCreate() override;
    void OnEnable() override;
    /// Applies the current safe area when it differs from the last one applied.
    void Refresh();
    /// Anchors the panel to `r` (screen pixels); its offsets stay as they are.
    void ApplySafeArea(const Rect& r);
};

}  // namespace ps
