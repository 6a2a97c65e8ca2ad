// The looping loading caption of the boot scene.
#pragma once
#include <string>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/UI.h"

namespace ps {

class UILoadingText : public Behaviour {
public:
    Ref<UIText> myText;               ///< when unset, the label on this object
    std::vector<std::string> strList; ///< shown in turn, 0.5 s each
    int iMaxCount = 10;               ///< passes over the whole list
    int nowCount = 0;                 ///< passes since last enabled

    void OnEnable() override;
    void OnDisable() override;

private:
    Co CoLoop();
};

}  // namespace ps
