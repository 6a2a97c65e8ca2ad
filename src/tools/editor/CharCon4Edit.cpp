/*
 * Gives a patient's Animator its controller and sets its sick flag, both through the reference
 * OnEnable looks up; where that is null, they log the object's name and change nothing.
 */
#include "tools/editor/CharCon4Edit.h"

#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "tools/editor/StageEditor.h"

namespace ps {

// SetCon and ShowSick read this stored reference and do not search for the Animator themselves.
void CharCon4Edit::OnEnable() { animatorMe = gameObject()->GetComponent<Animator>(); }

void CharCon4Edit::SetCon(std::shared_ptr<const AnimatorOverrideController> con,
                          std::shared_ptr<const RuntimeAnimatorController> con2) {
    Animator* anim = animatorMe.Get();
    if (!anim) {
        Log::Write(" CharCon4Edit: \"" + gameObject()->name + "\" has no Animator; no controller set");
        return;
    }
    if (con2) anim->runtimeController = std::move(con2);
    else anim->runtimeController = std::move(con);
}

void CharCon4Edit::ShowSick(bool show) {
    Animator* anim = animatorMe.Get();
    if (!anim) {
        Log::Write(" CharCon4Edit: \"" + gameObject()->name + "\" has no Animator; no sick pose");
        return;
    }
    anim->SetBool("sick4edit", show);
}

}  // namespace ps
