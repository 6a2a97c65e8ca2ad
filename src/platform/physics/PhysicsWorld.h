// Collision world for ray casts and trigger overlaps: boxes, capsules and triangle meshes.
// Collision only, no dynamics: nothing moves unless its pose is set. Bullet stays inside
// PhysicsWorld.cpp. Callers hold ids that go stale safely once their collider is removed.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/Math.h"

namespace ps {

/// A collider of one PhysicsWorld: slot index (0 is the null id) and the slot's generation.
struct ColliderId {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool IsNull() const { return index == 0; }
    bool operator==(const ColliderId&) const = default;
};

/// Triangles of a mesh shape in the shape's local space; three indices per triangle.
/// Do not change them while a collider uses them: hand them over again with SetShape.
struct TriangleMeshData {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
};

enum class ShapeKind { Box, Capsule, Mesh };
enum class Axis { X, Y, Z };

/// A collider's shape in local units, before the pose's scale.
struct ShapeDesc {
    ShapeKind kind = ShapeKind::Box;
    Vec3 center{0.0f};       ///< box and capsule: offset from the pose origin (meshes have none)
    Vec3 halfExtents{0.5f};  ///< box
    float radius = 0.5f;     ///< capsule
    float height = 2.0f;     ///< capsule, end to end including both caps; below 2 x radius a sphere
    Axis axis = Axis::Y;     ///< capsule's long axis
    std::shared_ptr<const TriangleMeshData> mesh;  ///< mesh; the world keeps it alive while used

    static ShapeDesc Box(const Vec3& halfExtents, const Vec3& center = Vec3(0.0f));
    static ShapeDesc Capsule(float radius, float height, Axis axis = Axis::Y, const Vec3& center = Vec3(0.0f));
    static ShapeDesc Mesh(std::shared_ptr<const TriangleMeshData> mesh);
};

/// Where a collider stands: world position, rotation and scale along the shape's own axes.
struct Pose {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  ///< (w, x, y, z): identity
    Vec3 scale{1.0f};                       ///< capsules take the largest of the two cross axes for the radius
};

/// Everything a new collider needs; the defaults give an enabled unit box on layer 0.
struct ColliderDesc {
    ShapeDesc shape;
    Pose pose;
    uint64_t userId = 0;  ///< opaque, handed back in ray hits and trigger reports
    int layer = 0;        ///< 0..31
    bool enabled = true;  ///< disabled colliders are neither hit nor overlapped
    bool isTrigger = false;
    bool rayCastOnly = false;  ///< only ray casts see it: trigger tests skip it
};

/// The nearest hit of a ray cast.
struct RayHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};    ///< unit, on the side the ray came from
    float distance = 0;   ///< metres from the ray's origin
    ColliderId collider;
    uint64_t userId = 0;
};

/// A trigger and another collider that started to overlap. Two triggers report once, the older first.
struct TriggerEnter {
    ColliderId trigger;
    uint64_t triggerUserId = 0;
    ColliderId other;
    uint64_t otherUserId = 0;
};

class PhysicsWorld {
public:
    static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
    static constexpr float kUnlimited = std::numeric_limits<float>::infinity();

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Adds a collider. A bad shape or pose logs one line and returns the null id; a layer
    /// outside 0..31 logs one line and becomes 0.
    ColliderId Add(const ColliderDesc& desc);
    /// Removes a collider; the id goes stale. The null id is ignored.
    void Remove(ColliderId id);
    /// Removes every collider and forgets every overlap.
    void Clear();
    /// True while `id` names a collider of this world.
    bool Contains(ColliderId id) const;
    /// Number of colliders, enabled or not.
    int Count() const;

    /// Replaces the shape. A bad shape logs one line and keeps the old one (returns false).
    bool SetShape(ColliderId id, const ShapeDesc& shape);
    /// Moves the collider. A pose with NaN, infinity or a zero rotation logs one line and is ignored.
    void SetPose(ColliderId id, const Pose& pose);
    void SetEnabled(ColliderId id, bool enabled);
    void SetTrigger(ColliderId id, bool isTrigger);
    void SetRayCastOnly(ColliderId id, bool rayCastOnly);
    /// Layer 0..31; another value logs one line and is ignored.
    void SetLayer(ColliderId id, int layer);
    /// The collider's user id, 0 for a stale id.
    uint64_t UserId(ColliderId id) const;

    /// Nearest hit along the ray among enabled non-trigger colliders on the mask's layers.
    /// A ray that starts inside a box or capsule does not hit it. `direction` need not be unit.
    /// False (and `hit` untouched) when nothing is hit within `maxDistance` metres.
    bool Raycast(const Vec3& origin, const Vec3& direction, RayHit& hit, float maxDistance = kUnlimited,
                 uint32_t layerMask = kAllLayers) const;

    /// Call once per frame after the poses are set: the pairs (a trigger and any other enabled
    /// collider that is not ray-cast-only) that overlap now and did not at the previous call,
    /// oldest collider first. The list lives until the next call. Mesh against mesh never
    /// overlaps. A pair whose two colliders have not changed since the last call keeps its answer.
    const std::vector<TriggerEnter>& DetectTriggerEnters();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ps
