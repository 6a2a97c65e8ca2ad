// Test bench: key M makes a copy of a chosen patient model with a chosen controller under
// trCharRoot and shows its sick pose; key D destroys the last one made.
#pragma once
#include <memory>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"
#include "platform/anim/AnimatorOverrideController.h"

namespace ps {

class TestCharMgr : public Behaviour {
public:
    // Set by the scene.
    std::vector<Ref<SceneObject>> modelList;  ///< patient model templates
    std::vector<std::shared_ptr<const AnimatorOverrideController>> conList;
    int iModel = 0;  ///< index into modelList of the model to make
    int iCon = 0;    ///< index into conList of the controller to use
    Ref<Transform> trCharRoot;  ///< parent of the made models

    Ref<SceneObject> nowModel;  ///< the model made last
    std::shared_ptr<const RuntimeAnimatorController> nowCon;  ///< the controller used last

    void MakeCharacter();
    /// Destroys nowModel (the reference itself stays).
    void DelCharacter();

    void OnFrame() override;
};

}  // namespace ps
