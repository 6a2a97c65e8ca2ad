// Holds a reference to an object template and does nothing else.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/SceneObject.h"

namespace ps {

class TestCode2 : public Behaviour {
public:
    Ref<SceneObject> prfModel;  ///< an object template

};

}  // namespace ps
