// The settings panel: opens and closes (freezing game time while open), shows the stored
// switches on its toggles and applies and stores each change at once.
#pragma once
#include <memory>

#include "platform/Audio.h"
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace ps {

class SettingsMgr : public Behaviour {
public:
    SettingsMgr();

    Ref<SceneObject> goPanSettings;
    Ref<UIToggle> tglHaptic;
    Ref<UIToggle> tglSound;
    Ref<UIToggle> tglBgm;
    Ref<UIToggle> tglShare;  ///< "Share play statistics"; only there when a collector is configured
    std::shared_ptr<AudioClip> acClick;
    /// True from opening until 0.5 s (game time) after closing; the aim ignores taps meanwhile.
    bool bOpened = false;

    void OpenPanSettings();
    void ClosePanSettings();
    void ClosePost();
    void OnChangeHaptic(bool on);
    void OnChangeSound(bool on);
    void OnChangeMusic(bool on);
    /// Play statistics raised from now on are kept (on) or dropped (off).
    void OnChangeShare(bool on);

    void OnFirstFrame() override;

    static constexpr float kClosePostSeconds = 0.5f;

private:
    void InitSettings();
    void Click();
};

}  // namespace ps
