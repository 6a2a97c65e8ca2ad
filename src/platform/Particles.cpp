/*
 * Simulates particles on the CPU for each enabled emitter. Enabling puts an emitter on a shared
 * list, which StepAll walks with the frame's game time; disabling takes it off and clears its
 * particles. Within a step, living particles age and move first, expired ones go, and only then
 * are new ones added. Random draws come from a per-emitter state that Play restarts.
 */
#include "platform/Particles.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "platform/SceneObject.h"
#include "platform/Snapshot.h"
#include "platform/Time.h"

namespace ps {
namespace {
std::vector<ParticleEmitter*>& Live() {
    static std::vector<ParticleEmitter*>* v = new std::vector<ParticleEmitter*>;
    return *v;
}
void Drop(ParticleEmitter* e) {
    auto& v = Live();
    v.erase(std::remove(v.begin(), v.end(), e), v.end());
}
Color Lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

void ParticleEmitter::Play() {
    // Particles have their own generator so effects never shift the game's random numbers.
    state_ = seed ? seed : 1;
    emitting_ = true;
    elapsed_ = 0;
    carry_ = 0;
    if (burst > 0) Emit(burst);
}

void ParticleEmitter::Stop(bool clear) {
    emitting_ = false;
    if (clear) particles_.clear();
}

Color ParticleEmitter::ColorOf(const Particle& p) const {
    return Lerp(startColor, endColor, p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f);
}

float ParticleEmitter::SizeOf(const Particle& p) const {
    const float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
    return startSize + (endSize - startSize) * t;
}

void ParticleEmitter::OnEnable() {
    // Dropping first keeps the emitter on the list once, so it is never stepped twice in a frame.
    Drop(this);
    Live().push_back(this);
    if (playOnAwake) Play();
}
void ParticleEmitter::OnDisable() {
    Drop(this);
    Stop(true);
}
void ParticleEmitter::OnDestroy() { Drop(this); }

float ParticleEmitter::Rand01() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

void ParticleEmitter::Emit(int count) {
    const Transform& t = transform();
    const Vec3 origin = t.Position();
    const Quat rot = t.Rotation();
    // The cosine is drawn evenly between 1 and cos(spread), which covers the cone's cap evenly by
    // area: 180 degrees gives -1..1, the whole sphere, and 0 gives straight up.
    const float spread = glm::radians(std::clamp(spreadDegrees, 0.0f, 180.0f));
    for (int i = 0; i < count; ++i) {
        // Direction inside a cone around the object's up axis.
        const float cosT = 1.0f - Rand01() * (1.0f - std::cos(spread));
        const float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
        const float phi = Rand01() * glm::two_pi<float>();
        const Vec3 dir = rot * Vec3(sinT * std::cos(phi), cosT, sinT * std::sin(phi));
        Particle p;
        // Positions are in world space, so particles already emitted do not follow the object when
        // it moves.
        p.position = origin + dir * (shapeRadius * Rand01());
        // Speed varies from 60 to 100 percent of the setting, and lifetime below from 80 to 120
        // percent.
        p.velocity = dir * speed * (0.6f + 0.4f * Rand01());
        p.lifetime = lifetime * (0.8f + 0.4f * Rand01());
        p.size = startSize;
        particles_.push_back(p);
    }
}

void ParticleEmitter::Step(float dt) {
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        p.size = SizeOf(p);
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    // After a stop, particles already in flight still live out their time.
    if (!emitting_) return;
    elapsed_ += dt;
    // The fraction carries over between frames: at rate 20 and dt 0.016 each step adds 0.32, so
    // the fourth reaches 1.28, emits one and keeps 0.28.
    carry_ += rate * dt;
    const int n = static_cast<int>(carry_);
    carry_ -= static_cast<float>(n);
    if (n > 0) Emit(n);
    // Checked after emitting, so the step that crosses the duration still emits its share.
    if (!loop && elapsed_ >= duration) emitting_ = false;
}

void ParticleEmitter::StepAll() {
    static std::vector<ParticleEmitter*> spare;
    for (ParticleEmitter* e : Snapshot(spare, Live()))
        if (e->IsActiveAndEnabled()) e->Step(Time::deltaTime);
}

const std::vector<ParticleEmitter*>& ParticleEmitter::All() { return Live(); }

}  // namespace ps
