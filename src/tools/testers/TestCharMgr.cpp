#include "tools/testers/TestCharMgr.h"

#include <string>

#include "platform/Input.h"
#include "platform/Log.h"
#include "tools/testers/TestCharCon.h"

namespace ps {

void TestCharMgr::OnFrame() {
    // Both keys are read every frame, in this order.
    if (Input::KeyReleased("M")) MakeCharacter();
    if (Input::KeyReleased("D")) DelCharacter();
}

void TestCharMgr::MakeCharacter() {
    Log::Write(" -- Make Char");
    // Indices outside the lists are a scene mistake: say so and make nothing.
    if (iModel < 0 || iModel >= static_cast<int>(modelList.size()) || !modelList[iModel]) {
        Log::Write(" TestCharMgr: no model at index " + std::to_string(iModel));
        return;
    }
    if (iCon < 0 || iCon >= static_cast<int>(conList.size()) || !conList[iCon]) {
        Log::Write(" TestCharMgr: no controller at index " + std::to_string(iCon));
        return;
    }
    SceneObject* model = SceneObject::Instantiate(*modelList[iModel], trCharRoot.Get());
    nowModel = model;
    nowCon = conList[iCon];
    auto* con = model->AddComponent<TestCharCon>();
    con->SetMgr(this);
    con->SetCon(nowCon, nullptr);
    con->ShowSick(true);
}

void TestCharMgr::DelCharacter() {
    if (SceneObject* m = nowModel.Get()) SceneObject::Destroy(m);
}

}  // namespace ps
