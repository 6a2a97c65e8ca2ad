/*
 * Looks up the Animator on its own object at each enable and passes the controller and sick flag
 * to it; without one, both setters do nothing.
 */
#include "tools/testers/TestCharCon.h"

#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "tools/testers/TestCharMgr.h"

namespace ps {

void TestCharCon::OnEnable() {
    animatorMe = gameObject()->GetComponent<Animator>();
    if (!animatorMe) Log::Write(" TestCharCon: no Animator on \"" + gameObject()->name + "\"");
}

void TestCharCon::SetCon(std::shared_ptr<const RuntimeAnimatorController> con,
                         std::shared_ptr<const RuntimeAnimatorController> con2) {
    Animator* a = animatorMe.Get();
    if (!a) return;
    // con2 wins when non-null; TestCharMgr passes nullptr, so its con is used.
    a->runtimeController = con2 ? std::move(con2) : std::move(con);
}

void TestCharCon::ShowSick(bool show) {
    if (Animator* a = animatorMe.Get()) a->SetBool("sick4edit", show);
}

}  // namespace ps
