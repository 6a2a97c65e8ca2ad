/*
 * Calls Skin on each skinned renderer the search returns, with no test of its own for moved bones.
 */
#include "platform/ik/Reskin.h"

#include "platform/SceneObject.h"
#include "platform/anim/SkinnedMeshRenderer.h"

namespace ps {

void ReskinBelow(SceneObject& root) {
    for (SkinnedMeshRenderer* r : root.GetComponentsInChildren<SkinnedMeshRenderer>()) r->Skin();
}

}  // namespace ps
