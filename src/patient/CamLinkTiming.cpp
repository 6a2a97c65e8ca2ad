/*
 * Answers the first entry of a collider tagged Player by asking the main camera to attach itself;
 * later entries return at the flag.
 */
#include "patient/CamLinkTiming.h"

#include "patient/CharCamCon.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/physics/Collider.h"

namespace ps {

void CamLinkTiming::OnTriggerEnter(Collider& other) {
    if (bEntered || !other.gameObject()->CompareTag("Player")) return;
    Log::Write(" CamLink Trigger Enter");
    bEntered = true;
    if (CharCamCon* cam = mainCam.Get()) cam->SetEnter();
    else Log::Write(" CamLinkTiming: mainCam is not set; the camera does not follow");
}

}  // namespace ps
