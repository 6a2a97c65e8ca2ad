// One particle effect on its own scene object: played for a while, then stopped by name.
#pragma once
#include "platform/Behaviour.h"
#include "platform/Object.h"
#include "platform/Particles.h"

namespace ps {

class FxFaceCon : public Behaviour {
public:
    FxFaceCon();

    Ref<ParticleEmitter> psMe;  ///< the effect; when unset, the emitter on this object
    float dur = 0.0f;           ///< seconds of the latest play

    /// Starts the effect; unless `loop`, StopFx is called by name `dur` seconds (game time) later.
    void PlayFx(float dur, bool loop);
    /// Stops emitting; particles already out finish their lives.
    void StopFx();
    /// Stops emitting and removes the particles still out, at once.
    void ClearFx();

    void OnFirstFrame() override;

private:
    ParticleEmitter* Emitter();
};

}  // namespace ps
