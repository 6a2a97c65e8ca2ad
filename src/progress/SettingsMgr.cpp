/*
 * Connects the settings panel's toggles to the stored switches. On the first frame the stored
 * values are loaded, shown on the toggles and applied to sound and music. After that each change
 * handler sets its field, saves, and then has the matching manager or gate read the switch again,
 * so the save must come before the feedback. Sharing bypasses SettingsData and goes straight to
 * PlayEvents.
 */
#include "progress/SettingsMgr.h"

#include "feedback/HapticGate.h"
#include "feedback/MusicMgr.h"
#include "feedback/SoundMgr.h"
#include "flow/PlayEvents.h"
#include "platform/Time.h"
#include "progress/SettingsData.h"
#include "progress/UIToggleOnOff.h"

namespace ps {

SettingsMgr::SettingsMgr() {
    Expose("OpenPanSettings", &SettingsMgr::OpenPanSettings);
    Expose("ClosePanSettings", &SettingsMgr::ClosePanSettings);
    // ClosePanSettings invokes this method by name, so the two strings must stay the same.
    Expose("ClosePost", &SettingsMgr::ClosePost);
    Expose("OnChangeHaptic", &SettingsMgr::OnChangeHaptic);
    Expose("OnChangeSound", &SettingsMgr::OnChangeSound);
    Expose("OnChangeMusic", &SettingsMgr::OnChangeMusic);
    Expose("OnChangeShare", &SettingsMgr::OnChangeShare);
}

void SettingsMgr::OnFirstFrame() {
    InitSettings();
    if (goPanSettings) goPanSettings->SetActive(false);
    bOpened = false;
}

// A missing store is reported by the switch that reads it next (CheckOnOff, the haptic
// gate), so each operation logs the store's null line once, not twice.
void SettingsMgr::InitSettings() {
    SettingsData* s = SettingsData::Peek();
    if (s) {
        s->LoadSettings();
        // Without notifying: setting up the panel must not write the store or play feedback.
        const std::pair<UIToggle*, bool> shown[] = {
            {tglHaptic.Get(), s->bOnHaptic}, {tglSound.Get(), s->bOnSound}, {tglBgm.Get(), s->bOnBgm}};
        for (auto [tgl, on] : shown) {
            if (!tgl) continue;
            tgl->SetIsOnWithoutNotify(on);
            // The toggle changed silently, so its on/off picture has to be refreshed by hand.
            if (auto* view = tgl->gameObject()->GetComponent<UIToggleOnOff>()) view->RefreshValue();
        }
    }
    // Stands outside the block above because its state comes from PlayEvents and can be shown
    // without SettingsData.
    if (UIToggle* tgl = tglShare.Get()) {
        tgl->SetIsOnWithoutNotify(PlayEvents::SharingOn());
        if (auto* view = tgl->gameObject()->GetComponent<UIToggleOnOff>()) view->RefreshValue();
    }
    if (SoundMgr* sm = SoundMgr::Instance()) sm->CheckOnOff();
    if (MusicMgr* mm = MusicMgr::Instance()) mm->CheckOnOff();
}

void SettingsMgr::Click() {
    if (SoundMgr* sm = SoundMgr::Instance()) sm->CallSfx(acClick);
}

void SettingsMgr::OpenPanSettings() {
    bOpened = true;
    if (goPanSettings) goPanSettings->SetActive(true);
    Click();
    Time::timeScale = 0.0f;
}

void SettingsMgr::ClosePanSettings() {
    // Time has to run again for ClosePost to come: its delay counts in game time, which stands
    // still at scale 0.
    Time::timeScale = 1.0f;
    if (goPanSettings) goPanSettings->SetActive(false);
    Click();
    Invoke("ClosePost", kClosePostSeconds);
}

void SettingsMgr::ClosePost() { bOpened = false; }

void SettingsMgr::OnChangeHaptic(bool on) {
    if (SettingsData* s = SettingsData::Peek()) {
        // SaveSettings covers all three switches, so the other two fields must already hold loaded
        // values; InitSettings sees to that.
        s->bOnHaptic = on;
        s->SaveSettings();
    }
    // The gate reads the value just stored: on gives one pattern, off gives none.
    HapticGate::SuccessHaptic();
}

void SettingsMgr::OnChangeSound(bool on) {
    if (SettingsData* s = SettingsData::Peek()) {
        s->bOnSound = on;
        s->SaveSettings();
    }
    // Applied before the click, so the click already follows the new setting.
    if (SoundMgr* sm = SoundMgr::Instance()) sm->CheckOnOff();
    Click();
}

void SettingsMgr::OnChangeMusic(bool on) {
    if (SettingsData* s = SettingsData::Peek()) {
        s->bOnBgm = on;
        s->SaveSettings();
    }
    if (MusicMgr* mm = MusicMgr::Instance()) mm->CheckOnOff();
}

void SettingsMgr::OnChangeShare(bool on) { PlayEvents::SetSharing(on); }

}  // namespace ps
