// Particle emitters, simulated in game time and drawn as billboards.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace ps {

struct Particle {
    Vec3 position{0.0f};
    Vec3 velocity{0.0f};
    float age = 0, lifetime = 1;
    float size = 0.1f;
};

class ParticleEmitter : public Component {
public:
    float duration = 1.0f;        ///< seconds of emission per play
    bool loop = false;
    bool playOnAwake = false;
    float rate = 20.0f;           ///< particles per second while emitting
    int burst = 0;                ///< particles emitted at once on play
    float lifetime = 1.0f;
    float speed = 1.0f;           ///< initial speed, world units per second
    float spreadDegrees = 180.0f; ///< cone half-angle around the object's up axis
    float startSize = 0.1f, endSize = 0.0f;
    Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 0};
    Vec3 gravity{0.0f};
    float shapeRadius = 0.0f;     ///< emit from a sphere of this radius
    uint32_t seed = 1;

    void Play();
    /// Stops emitting; `clear` also removes live particles.
    void Stop(bool clear = false);
    /// Emitting or with particles alive.
    bool IsPlaying() const { return emitting_ || !particles_.empty(); }
    bool IsEmitting() const { return emitting_; }
    const std::vector<Particle>& Particles() const { return particles_; }
    /// Colour of a particle at its age.
    Color ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    /// Engine use: advances every live emitter by the frame's game time.
    static void StepAll();
    static const std::vector<ParticleEmitter*>& All();

private:
    void Step(float dt);
    void Emit(int count);
    float Rand01();
    std::vector<Particle> particles_;
    bool emitting_ = false;
    float elapsed_ = 0, carry_ = 0;
    uint32_t state_ = 1;
};

}  // namespace ps
