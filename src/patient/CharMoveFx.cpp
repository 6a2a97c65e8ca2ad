/*
 * Passes the speed carried by a step event on to the NavAgent, using references looked up on the
 * first frame. A step changes nothing when a reference is absent, after a win or past the near
 * limit.
 */
#include "patient/CharMoveFx.h"

#include "patient/CharCon2.h"
#include "patient/CharCon2Mgr.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/nav/NavAgent.h"

namespace ps {

CharMoveFx::CharMoveFx() { Expose("OnStep", &CharMoveFx::OnStep); }

void CharMoveFx::OnFirstFrame() {
    if (bTest) return;
    charCon = gameObject()->GetComponent<CharCon2>();
    charNav = gameObject()->GetComponent<NavAgent>();
}

void CharMoveFx::OnStep(float Mainspeed) {
    CharCon2* con = charCon.Get();
    NavAgent* nav = charNav.Get();
    if (!con || !nav) {
        if (!warned_) Log::Write(" CharMoveFx: no CharCon2 or NavAgent; steps are ignored");
        warned_ = true;
        return;
    }
    if (CharCon2Mgr* mgr = con->charConMgr.Get(); mgr && mgr->bWin) return;
    // Local Z falls as the patient approaches: at -3.9 a step still sets the speed, at -4.0 it
    // does not.
    if (transform().LocalPosition().z <= kNearLimitZ) return;
    nav->speed = Mainspeed;
}

}  // namespace ps
