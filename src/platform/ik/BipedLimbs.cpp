/*
 * Finds a biped's limb bones by name and runs one independent LimbSolver for each limb. FindBones
 * has to succeed for a limb before solving moves it; a limb without a valid chain is skipped by
 * its solver.
 */
#include "platform/ik/BipedLimbs.h"

#include <string>

#include "platform/SceneObject.h"
#include "platform/ik/Reskin.h"

namespace ps {
namespace {

// Depth first, starting with `root` itself; of several bones with the same name the first one met
// wins.
Transform* FindBelow(Transform& root, const std::string& name) {
    if (root.gameObject()->name == name) return &root;
    for (Transform* c : root.Children())
        if (Transform* t = FindBelow(*c, name)) return t;
    return nullptr;
}

bool Chain(LimbSolver& s, Transform& root, const char* a, const char* b, const char* c) {
    // A bone that was not found arrives as null, which makes SetChain refuse the chain and unset
    // it.
    return s.SetChain(FindBelow(root, a), FindBelow(root, b), FindBelow(root, c));
}

}  // namespace

bool BipedLimbs::FindBones(Transform& root) {
    bool ok = Chain(leftHand, root, "L_UpperArm", "L_LowerArm", "L_Hand");
    // `ok` stands last so that the chain is set even after an earlier limb failed.
    ok = Chain(rightHand, root, "R_UpperArm", "R_LowerArm", "R_Hand") && ok;
    ok = Chain(leftFoot, root, "L_UpperLeg", "L_LowerLeg", "L_Foot") && ok;
    ok = Chain(rightFoot, root, "R_UpperLeg", "R_LowerLeg", "R_Foot") && ok;
    return ok;
}

void BipedLimbs::SolveAll() {
    leftHand.Solve();
    rightHand.Solve();
    leftFoot.Solve();
    rightFoot.Solve();
}

void BipedLimbs::OnLateFrame() {
    SolveAll();
    ReskinBelow(*gameObject());
}

}  // namespace ps
