/*
 * Hides the marker's renderer on enable and reacts when an object tagged "Player" enters the
 * trigger. The agent is stopped first; then the patient's director ends the walk-in and its camera
 * is detached from its parent.
 */
#include "patient/HideInPlay.h"

#include "patient/CharCon2.h"
#include "patient/CharCon2Mgr.h"
#include "platform/Camera.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/nav/NavAgent.h"
#include "platform/physics/Collider.h"

namespace ps {

void HideInPlay::OnEnable() {
    if (!renderMe) renderMe = gameObject()->GetComponent<MeshRenderer>();
    if (MeshRenderer* r = renderMe.Get()) r->SetEnabled(false);
}

void HideInPlay::OnTriggerEnter(Collider& other) {
    SceneObject* obj = other.gameObject();
    if (!obj->CompareTag("Player")) return;
    // Only the patient carries the tag; anything else tagged so is reported and left alone.
    if (NavAgent* nav = obj->GetComponent<NavAgent>()) nav->isStopped = true;
    else Log::Write(" HideInPlay: \"" + obj->name + "\" has no NavAgent to stop");
    CharCon2* con = obj->GetComponent<CharCon2>();
    if (!con) {
        Log::Write(" HideInPlay: \"" + obj->name + "\" has no CharCon2");
        return;
    }
    // The agent is already stopped here; with bMissCheck set, the director and the camera are left
    // as they are.
    if (con->bMissCheck) return;
    CharCon2Mgr* mgr = con->charConMgr.Get();
    if (!mgr) {
        Log::Write(" HideInPlay: the patient has no director");
        return;
    }
    // After a win the walk-in is not ended a second time, but the camera is still released below.
    if (!mgr->bWin) mgr->FinEnterWalk();
    Camera* cam = mgr->mainCam.Get();
    if (!cam) {
        Log::Write(" HideInPlay: the director has no main camera to release");
        return;
    }
    cam->transform().SetParent(nullptr, true);
    // Read after the detaching, so the stored start matches where the camera now stands.
    mgr->posCamStart = cam->transform().Position();
}

}  // namespace ps
