// A marker of the character scene (entry or centre): invisible in play, and a trigger that
// stops the patient; at the centre it ends the walk-in and releases the camera.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Mesh.h"
#include "platform/Object.h"

namespace ps {

class HideInPlay : public Behaviour {
public:
    Ref<MeshRenderer> renderMe;  ///< the marker's renderer; its own object's when unset

    void OnEnable() override;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace ps
