// A short notice on screen while the game cannot save: it names the reason and says that
// progress is not being kept. It goes once a save goes through.
#pragma once
#include <string>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"

namespace ps {

class SaveNotice : public Behaviour {
public:
    Ref<SceneObject> goNotice;  ///< the notice, shown while saving fails; set in the scene
    Ref<UIText> txtNotice;      ///< its text; set in the scene

    /// The notice's text for a reason the store gives ("the disk is full").
    static std::string TextFor(const std::string& reason);

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void Show(const std::string& reason);
    std::string shown_;
    bool known_ = false;
};

}  // namespace ps
