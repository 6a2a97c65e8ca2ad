/*
 * Runs a stage-jump panel: opening it pauses the game and proposes a stage, slider changes replace
 * the choice, and confirming closes the panel and starts that stage. iToStage carries the choice
 * from one handler to the next. The handlers are exposed by name, and ClosePost is also invoked by
 * name after a delay.
 */
#include "tools/testers/TestMgr.h"

#include <cmath>
#include <limits>
#include <string>

#include "flow/GameMgr.h"
#include "platform/Log.h"
#include "platform/Time.h"

namespace ps {

TestMgr::TestMgr() {
    Expose("OpenPanel4Test", &TestMgr::OpenPanel4Test);
    Expose("ClosePanel4Test", &TestMgr::ClosePanel4Test);
    Expose("OnValueChanged", &TestMgr::OnValueChanged);
    Expose("BtnOnSkipToNextStage", &TestMgr::BtnOnSkipToNextStage);
    Expose("ClosePost", &TestMgr::ClosePost);
}

void TestMgr::OnFirstFrame() {
    if (SceneObject* pan = goPan4Test.Get()) pan->SetActive(false);
}

void TestMgr::ShowStage() {
    if (UIText* t = txtNextStageNum.Get()) t->text = std::to_string(iToStage);
}

void TestMgr::OpenPanel4Test() {
    GameMgr* gm = gameMgr.Get();
    if (!gm) {
        Log::Write(" TestMgr: gameMgr is not set; the stage-jump panel stays closed");
        return;
    }
    bOpened = true;
    // A ClosePost still pending from a recent close would otherwise clear bOpened while the panel
    // is open again.
    CancelInvoke("ClosePost");
    if (SceneObject* pan = goPan4Test.Get()) pan->SetActive(true);
    iToStage = gm->nowStage + 1;
    // A proposal outside the slider's range comes back clamped through its listener, so the
    // slider decides what the last stage offers.
    if (UISlider* s = sldStageNum.Get()) {
        s->SetValue(static_cast<float>(iToStage));
        s->maxValue = static_cast<float>(gm->maxStage);
        s->SetValue(s->Value());  // re-clamp to the new range and move the handle
    }
    // Without a slider, nothing else would put the proposal into the label.
    ShowStage();
    Time::timeScale = 0.0f;
}

void TestMgr::ClosePanel4Test() {
    if (SceneObject* pan = goPan4Test.Get()) pan->SetActive(false);
    Time::timeScale = 1.0f;
    Invoke("ClosePost", kClosePostSeconds);
}

void TestMgr::OnValueChanged(float val) {
    if (!std::isfinite(val)) return;
    // Truncation toward zero, kept inside the int range.
    const double t = std::trunc(static_cast<double>(val));
    // Converting an out-of-range double to int is undefined, so it is clamped first: 3.9 gives 3,
    // 1e10 gives 2147483647.
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    iToStage = static_cast<int>(t < lo ? lo : (t > hi ? hi : t));
    ShowStage();
}

void TestMgr::BtnOnSkipToNextStage() {
    // Closing first lets time run again even when gameMgr is missing.
    ClosePanel4Test();
    GameMgr* gm = gameMgr.Get();
    if (!gm) {
        Log::Write(" TestMgr: gameMgr is not set; no stage to jump to");
        return;
    }
    // BtnOnRetry takes no stage argument, so the choice must be stored beforehand.
    gm->nowStage = iToStage;
    gm->BtnOnRetry();
}

}  // namespace ps
