// The hook the stage editor puts on each patient it makes: gives the patient its animation
// controller and holds it in the sick pose while the author works on it.
#pragma once
#include <memory>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorOverrideController.h"

namespace ps {

class StageEditor;

class CharCon4Edit : public Behaviour {
public:
    Ref<StageEditor> stageEditor;  ///< the editor that made this patient
    Ref<Animator> animatorMe;      ///< the Animator on this object, looked up when enabled

    void SetMgr(StageEditor* editor) { stageEditor = editor; }
    /// Plays `con2` when given, else `con`.
    void SetCon(std::shared_ptr<const AnimatorOverrideController> con,
                std::shared_ptr<const RuntimeAnimatorController> con2);
    /// Sets the controller's "sick4edit" flag: while true the patient holds its sick pose.
    void ShowSick(bool show);

    void OnEnable() override;
};

}  // namespace ps
