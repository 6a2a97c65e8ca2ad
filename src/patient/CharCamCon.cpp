/*
 * Puts the camera at a fixed start and later parents it to the patient, through one routine for
 * both walks.
 */
#include "patient/CharCamCon.h"

#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace ps {

void CharCamCon::InitData() {
    posEnter = kPosEnter;
    posCenter = kPosCenter;
    trMe = &transform();
    trMe->SetPosition(posEnter);
}

void CharCamCon::AttachToChar() {
    // Either can be empty: trMe before InitData, trChar until the director has made a patient.
    Transform* me = trMe.Get();
    Transform* ch = trChar.Get();
    if (!me || !ch) {
        Log::Write(" CharCamCon: no patient to follow; the camera stays where it is");
        return;
    }
    me->SetParent(ch, true);
}

void CharCamCon::SetEnter() { AttachToChar(); }

void CharCamCon::SetWalkOut() { AttachToChar(); }

}  // namespace ps
