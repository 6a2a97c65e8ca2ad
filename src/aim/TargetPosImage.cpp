/*
 * Plays the marker's appearance as two animations that ShowFx starts together: a tween on this
 * object that feeds ChangeFx a falling number to shrink the circle, and a sequence that waits
 * before it turns the ring. OnEnable starts both on each activation, after looking up the GameMgr
 * whose nowStage decides the final size. The turning is a tween on the ring's own object, so
 * stopping or hiding the ring leaves the shrink running; CancelFx ends both.
 */
#include "aim/TargetPosImage.h"

#include <sstream>

#include "flow/GameMgr.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "tween/Tween.h"

namespace ps {

TargetPosImage::TargetPosImage() {
    // ShowFx hands the tween its step method as the string "ChangeFx", so that name has to stay
    // the same in both places.
    Expose("ShowFx", &TargetPosImage::ShowFx);
    Expose("StopRotate", &TargetPosImage::StopRotate);
    Expose("HideTargetCircle", &TargetPosImage::HideTargetCircle);
    Expose("ChangeFx", &TargetPosImage::ChangeFx);
}

MeshRenderer* TargetPosImage::RingImage() const {
    Transform* ring = trLineOut.Get();
    return ring ? ring->gameObject()->GetComponent<MeshRenderer>() : nullptr;
}

void TargetPosImage::OnEnable() {
    // A failed lookup leaves gameMgr unset, so the next activation searches again.
    if (!gameMgr) {
        if (SceneObject* go = SceneObject::Find("GameMgr")) gameMgr = go->GetComponent<GameMgr>();
        if (!gameMgr) Log::Write(" TargetPosImage: no \"GameMgr\" found, sizing as stage 0");
    }
    ShowFx();
}

float TargetPosImage::ScaleForStage(int n) {
    const float scale = n <= 20 ? 2.0f - 0.05f * static_cast<float>(n) : 1.0f - 0.01f * static_cast<float>(n - 20);
    return scale < 0.7f ? 0.7f : scale;
}

float TargetPosImage::GetToScale() {
    const float scale = ScaleForStage(gameMgr ? gameMgr->nowStage : 0);
    std::ostringstream line;
    line << "--- ToScale:" << scale;
    Log::Write(line.str());
    return scale;
}

void TargetPosImage::ShowFx() {
    if (MeshRenderer* img = imgMy.Get())
        img->SetEnabled(true);
    else
        Log::Write(" TargetPosImage: imgMy is not set, the circle cannot shrink");
    if (MeshRenderer* ring = RingImage()) ring->SetEnabled(true);

    // Truncation is meant: float rounding puts a few stages one below the decimal value.
    const float scaled = GetToScale() * 100.0f;
    // Hundredths, to match the division in ChangeFx: stage 10 has scale 1.5, so the tween runs
    // from 1000 (scale 10) to 150.
    const int t = static_cast<int>(scaled);
    Tween::ValueTo(gameObject(), TweenArgs{{"from", 1000.0f},
                                           {"to", static_cast<float>(t)},
                                           {"time", kShrinkSeconds},
                                           {"onUpdate", "ChangeFx"}});
    StartSequence(CoShowFx());
}

void TargetPosImage::ChangeFx(int num) {
    MeshRenderer* img = imgMy.Get();
    if (!img) return;  // reported once by ShowFx
    const float s = static_cast<float>(num) / 100.0f;
    img->transform().SetLocalScale(Vec3(s, s, 1.0f));
}

Co TargetPosImage::CoShowFx() {
    co_await WaitForSecondsRealtime(kRingDelaySeconds);
    if (Transform* ring = trLineOut.Get())
        Tween::RotateBy(ring->gameObject(), TweenArgs{{"z", 1.0f},
                                                      {"time", kRingTurnSeconds},
                                                      {"easeType", EaseType::Linear},
                                                      {"loopType", LoopType::Loop}});
}

void TargetPosImage::StopRotate() {
    if (Transform* ring = trLineOut.Get()) Tween::Stop(ring->gameObject());
}

void TargetPosImage::CancelFx() {
    // A CoShowFx still in its delay has started no tween yet, so StopRotate alone would let the
    // ring begin turning later.
    StopAllSequences();
    Tween::Stop(gameObject());
    HideTargetCircle();
}

void TargetPosImage::HideTargetCircle() {
    if (MeshRenderer* img = imgMy.Get()) img->SetEnabled(false);
    StopRotate();
    if (MeshRenderer* ring = RingImage()) ring->SetEnabled(false);
}

}  // namespace ps
