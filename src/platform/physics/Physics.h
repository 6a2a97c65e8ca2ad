// The 3D colliders' shared world: ray casts, pose syncing and trigger enter reports.
// Colliders register themselves; the engine's physics phase calls Step once per frame.
#pragma once
#include <cstdint>

#include "platform/Layers.h"
#include "platform/Math.h"
#include "platform/physics/PhysicsWorld.h"

namespace ps {

class Collider;
class SceneObject;

/// What a ray cast hit. The pointers are good until the end of the frame.
struct RaycastHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};  ///< unit, on the side the ray came from
    float distance = 0; ///< metres from the ray's origin
    Collider* collider = nullptr;
    SceneObject* object = nullptr;
};

class Physics {
public:
    /// Nearest enabled non-trigger collider on the mask's layers within `maxDistance` metres along
    /// the ray; colliders are brought up to date with their transforms first. False when none.
    /// A ray cast is a question, not frame work: it sees every object where it stands when asked,
    /// in any phase (the aim's ray meets the body baked earlier in the same frame). Only trigger
    /// reports wait for the Physics phase.
    static bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit,
                        float maxDistance = PhysicsWorld::kUnlimited, uint32_t layerMask = Layers::kAll);

    /// Pushes every registered collider's shape, pose, layer and trigger flag to the world.
    static void SyncColliders();
    /// Engine use, once a frame: syncs, then sends OnTriggerEnter(other) to every active behaviour
    /// on both objects of each pair that started to overlap. Pairs on one object are not reported.
    static void Step();

    /// The process-wide world (tests and tools).
    static PhysicsWorld& World();
    /// Number of colliders registered (enabled and active).
    static int ColliderCount();

    /// Collider use: join or leave the world. Both are safe to repeat.
    static void Attach(Collider& c);
    static void Detach(Collider& c);

private:
    static void Sync(Collider& c);
};

}  // namespace ps
