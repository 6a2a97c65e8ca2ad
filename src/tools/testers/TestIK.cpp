/*
 * Writes targets and a weight straight into the fields of two solvers, on key release or on a call
 * by name. The cube's position is read once per call, so a cube that moves later needs another
 * call.
 */
#include "tools/testers/TestIK.h"

#include "platform/Input.h"
#include "platform/Log.h"

namespace ps {

TestIK::TestIK() { Expose("ChangeAimWeight", &TestIK::ChangeAimWeight); }

void TestIK::OnFrame() {
    if (Input::KeyReleased("P")) SetHandTarget();
    if (Input::KeyReleased("W")) ToggleHandWeight();
}

void TestIK::SetHandTarget() {
    BipedLimbs* b = bik.Get();
    Transform* cube = trCube.Get();
    if (!b || !cube) {
        // With both references unset, the message names bik.
        Log::Write(std::string(" TestIK: ") + (b ? "trCube" : "bik") + " is not set");
        return;
    }
    b->rightHand.targetPosition = cube->Position();
}

void TestIK::ToggleHandWeight() {
    BipedLimbs* b = bik.Get();
    if (!b) {
        Log::Write(" TestIK: bik is not set");
        return;
    }
    // The comparison is exact: 0.4 becomes 1, and the next release gives 0.
    b->rightHand.positionWeight = b->rightHand.positionWeight == 1.0f ? 0.0f : 1.0f;
}

void TestIK::ChangeAimWeight() {
    AimChain* a = aimIk.Get();
    Transform* cube = trCube.Get();
    if (!a || !cube) {
        Log::Write(std::string(" TestIK: ") + (a ? "trCube" : "aimIk") + " is not set");
        return;
    }
    a->targetPosition = cube->Position();
}

}  // namespace ps
