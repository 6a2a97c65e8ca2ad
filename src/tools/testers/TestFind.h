// Test bench: key O looks the name of trTargetName up among the active transforms below
// trParent and logs what it walked.
#pragma once
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/Transform.h"

namespace ps {

class TestFind : public Behaviour {
public:
    // Set by the scene.
    Ref<Transform> trParent;      ///< root of the hierarchy searched
    Ref<Transform> trTargetName;  ///< whose name is searched for

    Ref<Transform> trFind;        ///< the first match, or nothing

    void FindByName();
    /// `root` and its active descendants, root first, depth-first in hierarchy order; nothing
    /// when `root` itself is inactive.
    static std::vector<Transform*> ActiveHierarchy(Transform& root);

    void OnFrame() override;
};

}  // namespace ps
