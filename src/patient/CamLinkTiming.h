// A trigger zone on the walk-in path: the first time the patient enters it the main camera
// is attached to the patient and follows it to the centre.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Object.h"

namespace ps {

class CharCamCon;

class CamLinkTiming : public Behaviour {
public:
    Ref<CharCamCon> mainCam;  ///< set in the scene
    bool bEntered = false;    ///< true once the link has fired; never reset

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace ps
