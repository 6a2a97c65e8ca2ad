// Shows an "on" or an "off" picture for a toggle.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace ps {

class UIToggleOnOff : public Behaviour {
public:
    UIToggleOnOff();

    Ref<UIToggle> tglMe;  ///< when unset, the toggle on this object
    Ref<SceneObject> goOn;
    Ref<SceneObject> goOff;

    /// Shows the picture for the toggle's current state.
    void RefreshValue();
    void ChangeValue(bool value);

    void OnEnable() override;
    void OnFirstFrame() override;

private:
    UIToggle* Toggle();
};

}  // namespace ps
