#include "progress/UIToggleOnOff.h"

namespace ps {

UIToggleOnOff::UIToggleOnOff() {
    Expose("RefreshValue", &UIToggleOnOff::RefreshValue);
    Expose("ChangeValue", &UIToggleOnOff::ChangeValue);
}

// Looked up before the first refresh too, so the first enable already shows the right picture.
UIToggle* UIToggleOnOff::Toggle() {
    if (!tglMe && gameObject()) tglMe = gameObject()->GetComponent<UIToggle>();
    return tglMe.Get();
}

void UIToggleOnOff::OnEnable() { RefreshValue(); }

void UIToggleOnOff::OnFirstFrame() { Toggle(); }

void UIToggleOnOff::RefreshValue() {
    if (UIToggle* t = Toggle()) ChangeValue(t->IsOn());
}

void UIToggleOnOff::ChangeValue(bool value) {
    if (goOn) goOn->SetActive(value);
    if (goOff) goOff->SetActive(!value);
}

}  // namespace ps
