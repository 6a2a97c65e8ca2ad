/*
 * Gives visual feedback in two forms: effects, looked up by enum value in a list and played for a
 * fixed time, and captions, which pop in and hide themselves from a timed sequence. Each Show call
 * fills the label first and then starts its sequence, so the text is in place before the object
 * appears. The sequences share the scene objects but no other state, and HideAllText is the one
 * call that ends them early.
 */
#include "feedback/FxMgr.h"

#include <string>

#include "platform/Log.h"
#include "tween/Tween.h"

namespace ps {

FxMgr::FxMgr() {
    Expose("StopAllFx", &FxMgr::StopAllFx);
    Expose("HideBlackGrad", &FxMgr::HideBlackGrad);
    Expose("ShowBalloonText", &FxMgr::ShowBalloonText);
    Expose("ShowSuccessText", &FxMgr::ShowSuccessText);
    Expose("ShowOuchText", &FxMgr::ShowOuchText);
}

void FxMgr::OnCreate() { RegisterSingle(this); }

// Hides whatever the scene left active. A caption shown before this first frame would be hidden
// again here.
void FxMgr::OnFirstFrame() {
    for (SceneObject* go : {goBalloonText.Get(), goSuccessText.Get(), goOuchText.Get(), goBlackGrad.Get()})
        if (go) go->SetActive(false);
}

// Enum values count from 1: rain (2) reads index 1, and None (0) gives -1, which ends in the log
// line and null. An unset entry is treated the same way, so callers need only test the pointer.
FxFaceCon* FxMgr::Entry(const std::vector<Ref<FxFaceCon>>& list, int32_t value, const char* listName) {
    const int32_t i = value - 1;
    // The range test has to come first; -1 cast to size_t would index far past the end.
    if (i < 0 || i >= static_cast<int32_t>(list.size()) || !list[static_cast<size_t>(i)]) {
        Log::Write(std::string(" FxMgr: no effect ") + std::to_string(value) + " in " + listName);
        return nullptr;
    }
    return list[static_cast<size_t>(i)].Get();
}

void FxMgr::CallFx(fx which, const Vec3& pos) {
    if (FxFaceCon* f = Entry(fxList, static_cast<int32_t>(which), "fxList")) {
        // Moved before it plays, so emission begins at the new place. The effect stays there, and
        // a later call without a position plays it there too.
        f->transform().SetPosition(pos);
        f->PlayFx(kFxSeconds, false);
    }
}

void FxMgr::CallFx(fx which) {
    if (FxFaceCon* f = Entry(fxList, static_cast<int32_t>(which), "fxList")) f->PlayFx(kFxSeconds, false);
}

void FxMgr::CallFaceFx(face which) {
    if (FxFaceCon* f = Entry(faceFxList, static_cast<int32_t>(which), "faceFxList")) f->PlayFx(kFxSeconds, false);
}

// At a stage change: the old stage's particles go at once, not only their emission.
void FxMgr::StopAllFx() {
    for (auto& f : faceFxList)
        if (f) f->ClearFx();
    for (auto& f : fxList)
        if (f) f->ClearFx();
}

void FxMgr::HideBlackGrad() {
    if (goBlackGrad) goBlackGrad->SetActive(false);
}

// A missing store is logged and returned as null; the Show methods then use the fixed fallback
// line, so a caption still gets its text.
WordsDataMgr* FxMgr::Words() {
    if (!wordsData) Log::Write(" FxMgr: wordsData is not set");
    return wordsData.Get();
}

// The chosen line goes to the log too, so a headless run shows what the player would read.
void FxMgr::SetCaption(const Ref<UIText>& label, const std::string& line) {
    Log::Write(" Caption: " + line);
    if (label) label->text = line;
}

void FxMgr::ShowBalloonText() {
    Log::Write(" Show Balloon Text");
    WordsDataMgr* w = Words();
    SetCaption(txtHelp, w ? w->GetHelpWords() : WordsDataMgr::kHelpFallback);
    StartSequence(CoShowBalloonText());
}

void FxMgr::ShowSuccessText() {
    Log::Write("   Success !!");
    WordsDataMgr* w = Words();
    SetCaption(txtSuccess, w ? w->GetThangsWords() : WordsDataMgr::kThanksFallback);
    StartSequence(CoShowSuccessText());
}

void FxMgr::ShowOuchText() {
    Log::Write("   Ouch !!");
    WordsDataMgr* w = Words();
    SetCaption(txtOuch, w ? w->GetOuchWords() : WordsDataMgr::kOuchFallback);
    StartSequence(CoShowOuchText());
}

void FxMgr::HideAllText() {
    // Sequences end before the objects are hidden: a wait left running would hide a caption shown
    // again within its two seconds.
    StopAllSequences();
    for (const Ref<SceneObject>& go : {goBalloonText, goSuccessText, goOuchText})
        if (SceneObject* o = go.Get()) {
            Tween::Stop(o);
            o->SetActive(false);
        }
    HideBlackGrad();
}

// The scale is zeroed before activation so the caption never flashes at full size. Growing takes 1
// s of the 2 s display, which leaves about one second at full size.
void FxMgr::PopIn(SceneObject* caption) {
    caption->transform().SetLocalScale(Vec3(0.0f));
    caption->SetActive(true);
    Tween::ScaleTo(caption, TweenArgs{{"scale", Vec3(1.0f)}, {"time", kPopInSeconds}, {"easeType", EaseType::EaseOutQuad}});
}

// A second call of the same caption runs beside the first; the first one's end hides it.
Co FxMgr::CoShowBalloonText() {
    Ref<SceneObject> go = goBalloonText;
    if (!go) co_return;
    PopIn(go.Get());
    co_await WaitForSeconds(kCaptionSeconds);
    if (go) go->SetActive(false);
}

Co FxMgr::CoShowSuccessText() {
    Ref<SceneObject> go = goSuccessText;
    if (!go) co_return;
    const Vec3 home = go->transform().Position();
    PopIn(go.Get());
    CallFx(fx::success);
    co_await WaitForSeconds(kCaptionSeconds);
    // Tested again because the object may have gone during the wait. The position is put back
    // after hiding, so the jump is not seen.
    if (!go) co_return;
    go->SetActive(false);
    go->transform().SetPosition(home);
}

Co FxMgr::CoShowOuchText() {
    Ref<SceneObject> go = goOuchText;
    if (!go) co_return;
    const Vec3 home = go->transform().Position();
    PopIn(go.Get());
    // This sequence does not hide the gradient at its end; it stays until HideBlackGrad or
    // HideAllText.
    if (goBlackGrad) goBlackGrad->SetActive(true);
    // Started directly because CallFx has a fixed 2 s; at 5 s the rain outlasts the caption by
    // three.
    if (FxFaceCon* rain = Entry(fxList, static_cast<int32_t>(fx::rain), "fxList")) rain->PlayFx(kRainSeconds, false);
    co_await WaitForSeconds(kCaptionSeconds);
    if (!go) co_return;
    go->SetActive(false);
    go->transform().SetPosition(home);
}

}  // namespace ps
