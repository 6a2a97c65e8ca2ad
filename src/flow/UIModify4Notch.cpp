/*
 * Turns the screen's safe area into panel anchors, at creation and on enabling, and skips the work
 * while the area is unchanged.
 */
#include "flow/UIModify4Notch.h"

#include "platform/SceneObject.h"

namespace ps {

void UIModify4Notch::OnCreate() {
    Panel = Ref<UIRect>(gameObject()->GetComponent<UIRect>());
    Refresh();
}

void UIModify4Notch::OnEnable() { Refresh(); }

void UIModify4Notch::Refresh() {
    const Rect r = Screen::safeArea;
    if (!(r == LastSafeArea)) ApplySafeArea(r);
}

void UIModify4Notch::ApplySafeArea(const Rect& r) {
    LastSafeArea = r;
    UIRect* p = Panel.Get();
    const float w = static_cast<float>(Screen::width), h = static_cast<float>(Screen::height);
    if (!p || w <= 0 || h <= 0) return;
    // Anchors are fractions of the screen: x 100 on a width of 2000 gives 0.05.
    p->anchorMin = {r.x / w, r.y / h};
    p->anchorMax = {(r.x + r.width) / w, (r.y + r.height) / h};
}

}  // namespace ps
