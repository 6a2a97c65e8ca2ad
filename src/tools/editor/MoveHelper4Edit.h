// Nudges the editor's zoom camera with the keyboard: I, K, J, L move it up, down, left and
// right along its own axes; U and O move it forward and back. Each press moves it once.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Camera.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"

namespace ps {

class MoveHelper4Edit : public Behaviour {
public:
    Ref<SceneObject> goNowSelected;   ///< the selected UI element, refreshed every frame
    Ref<SceneObject> goNowSelected2;  ///< the object the keys move (set in the scene)
    Ref<Camera> zoomCam;              ///< the editor's zoom camera (set in the scene)
    float moveAmount = 0.02f;         ///< one nudge, world units

    /// Told the camera state by the editor's camera toggle; the keys do not depend on it.
    void SelectZoomCam(bool on) {}

    void OnFrame() override;
};

}  // namespace ps
