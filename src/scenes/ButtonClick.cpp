/*
 * Gives buttons and toggles their click sound through one shared handler, which looks up SoundMgr
 * anew at each press.
 */
#include "scenes/ButtonClick.h"

#include "feedback/SoundMgr.h"

namespace ps {
namespace {

void PlayClick() {
    if (SoundMgr* sm = SoundMgr::Instance()) sm->CallSfx_Click01();
}

}  // namespace

void AddClick(UIButton* button) {
    if (button) button->AddListener(PlayClick);
}

void AddClick(UIToggle* toggle) {
    if (toggle) toggle->onValueChanged.push_back([](bool) { PlayClick(); });
}

}  // namespace ps
