// The hook TestCharMgr puts on each model it makes: gives the model's animation component a
// controller and shows the sick pose.
#pragma once
#include <memory>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/anim/Animator.h"

namespace ps {

class TestCharMgr;

class TestCharCon : public Behaviour {
public:
    Ref<TestCharMgr> charMgr;   ///< the bench that made the model
    Ref<Animator> animatorMe;   ///< the model's animation component, looked up at every enable

    void SetMgr(TestCharMgr* mgr) { charMgr = mgr; }
    /// Plays `con2` when given, else `con`.
    void SetCon(std::shared_ptr<const RuntimeAnimatorController> con, std::shared_ptr<const RuntimeAnimatorController> con2);
    /// Sets the controller's "sick4edit" flag.
    void ShowSick(bool show);

    void OnEnable() override;
};

}  // namespace ps
