#include "feedback/FxFaceCon.h"

#include "platform/SceneObject.h"

namespace ps {

FxFaceCon::FxFaceCon() { Expose("StopFx", &FxFaceCon::StopFx); }

ParticleEmitter* FxFaceCon::Emitter() {
    if (!psMe && gameObject()) psMe = gameObject()->GetComponent<ParticleEmitter>();
    return psMe.Get();
}

void FxFaceCon::OnFirstFrame() { Emitter(); }

void FxFaceCon::PlayFx(float d, bool loop) {
    dur = d;
    if (ParticleEmitter* ps = Emitter()) ps->Play();
    // The stop is not cancelled by a later play: a replay within `dur` is cut short.
    if (!loop) Invoke("StopFx", dur);
}

void FxFaceCon::StopFx() {
    if (ParticleEmitter* ps = Emitter()) ps->Stop();
}

void FxFaceCon::ClearFx() {
    if (ParticleEmitter* ps = Emitter()) ps->Stop(true);
}

}  // namespace ps
