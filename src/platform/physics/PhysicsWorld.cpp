/*
 * Wraps Bullet's collision world for ray casts and trigger enter reports. Each collider is an
 * Entry in a reusable slot, and an id names the slot plus a generation, so stale ids are
 * recognised. The setters rebuild or move the Bullet object and stamp the entry anew when its
 * geometry or presence changes. DetectTriggerEnters takes candidates from the broad phase, asks
 * Overlap about each pair, which reuses its answer while both stamps hold, and reports pairs
 * absent from the previous call. Bullet keeps raw pointers into the entries, so an object leaves
 * the world before its shape is freed.
 */
#include "platform/physics/PhysicsWorld.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "platform/Log.h"

namespace ps {

namespace {

// Shapes thinner than this make Bullet's convex tests unstable.
constexpr float kMinSize = 1e-4f;
// An unlimited ray still needs an end point; the game's rooms are a few metres across.
constexpr float kLongestRay = 10000.0f;
// The quantised tree packs the triangle index in 21 bits.
constexpr size_t kMaxQuantisedTriangles = (size_t(1) << 21) - 1;

btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }

bool IsFiniteQuat(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

int AxisIndex(Axis a) { return a == Axis::X ? 0 : a == Axis::Y ? 1 : 2; }

// Returns empty text for a usable mesh. Bullet reads the arrays through raw pointers, so the
// indices are checked here first: with 8 positions, index 7 passes and 8 is refused. An empty
// position list fails the same way, as there is at least one index by then.
std::string CheckMesh(const TriangleMeshData* mesh) {
    if (!mesh) return "mesh shape without a mesh";
    if (mesh->indices.empty() || mesh->indices.size() % 3 != 0)
        return "mesh index count " + std::to_string(mesh->indices.size()) + " is not a positive multiple of 3";
    for (uint32_t i : mesh->indices)
        if (i >= mesh->positions.size())
            return "mesh index " + std::to_string(i) + " past its " + std::to_string(mesh->positions.size()) +
                   " positions";
    for (const Vec3& p : mesh->positions)
        if (!IsFinite(p)) return "mesh position is not finite";
    return {};
}

// Empty when the shape can be built, else what is wrong with it.
std::string CheckShape(const ShapeDesc& s) {
    // Sizes that BuildShape can mend are let through: a box extent of 0 is raised to kMinSize
    // there, and a capsule shorter than its two caps becomes a sphere.
    switch (s.kind) {
        case ShapeKind::Box:
            if (!IsFinite(s.halfExtents) || !IsFinite(s.center) || s.halfExtents.x < 0 || s.halfExtents.y < 0 ||
                s.halfExtents.z < 0)
                return "box half extents must be finite and not negative";
            return {};
        case ShapeKind::Capsule:
            if (!std::isfinite(s.radius) || !std::isfinite(s.height) || !IsFinite(s.center) || s.radius <= 0 ||
                s.height < 0)
                return "capsule needs a positive radius and a height not below 0";
            return {};
        case ShapeKind::Mesh:
            return CheckMesh(s.mesh.get());
    }
    return "unknown shape kind";
}

// A rotation must be finite and not all zeros, else normalising it gives NaN.
bool IsUsablePose(const Pose& p) {
    // The rotation need not be unit length, since ApplyTransform normalises it. The limit is on
    // the squared length, so the length itself must exceed 1e-6.
    const Quat& q = p.rotation;
    return IsFinite(p.position) && IsFinite(p.scale) && IsFiniteQuat(q) &&
           q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w > 1e-12f;
}

// Drops the sign and lifts each axis to at least kMinSize: (-2, 0, 1) becomes (2, 0.0001, 1).
// Boxes and capsules are symmetric, so mirroring doesn't alter their shape; ApplyTransform still
// uses the signed scale to place their centre.
Vec3 SafeScale(const Vec3& s) {
    return {std::max(std::fabs(s.x), kMinSize), std::max(std::fabs(s.y), kMinSize),
            std::max(std::fabs(s.z), kMinSize)};
}

// Meshes keep the sign: a mirrored mesh is a different shape.
Vec3 SafeMeshScale(const Vec3& s) {
    // The clamped size gets its sign back, so (-2, 0, 1) becomes (-2, 0.0001, 1).
    const Vec3 m = SafeScale(s);
    return {std::copysign(m.x, s.x), std::copysign(m.y, s.y), std::copysign(m.z, s.z)};
}

// The triangles and their tree, kept together: Bullet only points at the data.
struct MeshBvh {
    // The member order matters: the shape refers to `triangles`, which points into `data`. Members
    // are destroyed in reverse, so the shape goes first and the arrays last.
    std::shared_ptr<const TriangleMeshData> data;
    btTriangleIndexVertexArray triangles;
    std::unique_ptr<btBvhTriangleMeshShape> shape;

    explicit MeshBvh(std::shared_ptr<const TriangleMeshData> d) : data(std::move(d)) {
        btIndexedMesh part;
        part.m_numTriangles = int(data->indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(data->indices.data());
        // Strides are in bytes: three 32-bit indices make 12 per triangle. The index and vertex
        // types below must match TriangleMeshData's element types, because Bullet sees just raw
        // bytes.
        part.m_triangleIndexStride = 3 * sizeof(uint32_t);
        part.m_numVertices = int(data->positions.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(data->positions.data());
        part.m_vertexStride = sizeof(Vec3);
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        triangles.addIndexedMesh(part, PHY_INTEGER);
        // Up to 2097151 triangles use the compact tree; a larger mesh gets the unquantised one,
        // whose indices don't have to share that packing. The last argument builds the tree at
        // once.
        const bool quantised = size_t(part.m_numTriangles) <= kMaxQuantisedTriangles;
        shape = std::make_unique<btBvhTriangleMeshShape>(&triangles, quantised, true);
    }
};

}  // namespace

ShapeDesc ShapeDesc::Box(const Vec3& halfExtents, const Vec3& center) {
    ShapeDesc s;
    s.kind = ShapeKind::Box;
    s.halfExtents = halfExtents;
    s.center = center;
    return s;
}

ShapeDesc ShapeDesc::Capsule(float radius, float height, Axis axis, const Vec3& center) {
    ShapeDesc s;
    s.kind = ShapeKind::Capsule;
    s.radius = radius;
    s.height = height;
    s.axis = axis;
    s.center = center;
    return s;
}

ShapeDesc ShapeDesc::Mesh(std::shared_ptr<const TriangleMeshData> mesh) {
    ShapeDesc s;
    s.kind = ShapeKind::Mesh;
    s.mesh = std::move(mesh);
    return s;
}

struct PhysicsWorld::Impl {
    struct Entry {
        uint32_t index = 0;  // slot index + 1
        // Goes up each time the slot is emptied, so ids given out for its earlier collider stop
        // matching: an id with generation 1 finds nothing once the slot is at 2.
        uint32_t generation = 1;
        bool used = false;
        uint64_t serial = 0;  // creation order, never reused: sorts reports and keys overlaps
        uint64_t userId = 0;
        int layer = 0;
        bool enabled = true;
        bool isTrigger = false;
        bool rayCastOnly = false;
        bool inWorld = false;
        uint64_t stamp = 0;  // changes whenever the shape, pose or presence does: keys the pair answers
        ShapeDesc desc;
        Pose pose;
        // The object points at the shape, and a mesh's shape at the tree in `bvh`. Declared in
        // this order, they are destroyed object first and tree last.
        std::shared_ptr<MeshBvh> bvh;
        std::unique_ptr<btCollisionShape> shape;
        std::unique_ptr<btCollisionObject> object;
    };

    // A scene holds a few dozen colliders: pools for 4096 contacts and pair algorithms (the
    // defaults) took a long step of the browser's stage set-up. Past a pool, Bullet allocates.
    static btDefaultCollisionConstructionInfo SmallPools() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 64;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
        return info;
    }

    // The world keeps pointers to the three members above it, so they must be built before it and
    // outlive it.
    btDefaultCollisionConfiguration config{SmallPools()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    // Entries sit behind pointers because each Bullet object stores its Entry's address, which
    // must not change when the vector grows.
    std::vector<std::unique_ptr<Entry>> slots;  // slot i holds index i + 1
    std::vector<uint32_t> freeSlots;
    uint64_t nextSerial = 1;
    uint64_t nextStamp = 1;
    int count = 0;
    // The pairs found by the latest DetectTriggerEnters. The next call searches them by bisection,
    // hence the sorting.
    std::vector<std::pair<uint64_t, uint64_t>> overlapping;  // serial pairs, lower first, sorted
    std::vector<TriggerEnter> enters;

    // A pair's overlap answer, good while neither collider has changed since.
    struct PairAnswer {
        // Real stamps start at 1, so the zeros of a fresh answer match no entry and force a first
        // test.
        uint64_t stampA = 0, stampB = 0;
        bool overlap = false;
    };
    std::map<std::pair<uint64_t, uint64_t>, PairAnswer> answers;  // (tested, other) serials
    // Scratch kept between frames, so a steady frame allocates nothing.
    struct Pair {
        const Entry* a;  // the older of the two
        const Entry* b;
    };
    std::vector<Pair> now;
    std::vector<std::pair<uint64_t, uint64_t>> next;
    std::vector<const btCollisionObject*> candidates;

    void Touch(Entry& e) { e.stamp = nextStamp++; }

    // Serials are not reused, so answers about a removed collider could not be asked for again and
    // would pile up in the map.
    void Forget(uint64_t serial) {
        std::erase_if(overlapping, [serial](const auto& p) { return p.first == serial || p.second == serial; });
        std::erase_if(answers, [serial](const auto& kv) { return kv.first.first == serial || kv.first.second == serial; });
    }

    // Bounds are kept entry by entry instead: SetPose refreshes the one that moved, and Rebuild
    // adds its object to the world anew.
    Impl() { world.setForceUpdateAllAabbs(false); }
    ~Impl() { RemoveAll(); }

    Entry* Find(ColliderId id) {
        // Index 0 is the null id, and slot i holds index i + 1, hence the limit and the
        // subtraction. An emptied slot fails on `used`, a refilled one on the generation.
        if (id.index == 0 || id.index > slots.size()) return nullptr;
        Entry* e = slots[id.index - 1].get();
        return e->used && e->generation == id.generation ? e : nullptr;
    }

    Entry* FindOrLog(ColliderId id, const char* what) {
        Entry* e = Find(id);
        if (!e) Log::Write(std::string("PhysicsWorld: ") + what + " on a removed or unknown collider");
        return e;
    }

    static ColliderId IdOf(const Entry& e) { return {e.index, e.generation}; }

    static Entry* EntryOf(const btCollisionObject* obj) { return static_cast<Entry*>(obj->getUserPointer()); }

    void Unlink(Entry& e) {
        if (e.inWorld) world.removeCollisionObject(e.object.get());
        e.inWorld = false;
    }

    void Link(Entry& e) {
        if (e.inWorld || !e.enabled) return;
        // The collider's layer becomes its one group bit, so layer 5 gives 32, which NearestHit
        // tests against the ray's mask. The shift relies on Add and SetLayer keeping the layer in
        // 0..31. The -1 sets every bit of the collider's own mask.
        world.addCollisionObject(e.object.get(), int(1u << e.layer), -1);
        e.inWorld = true;
    }

    // Builds the Bullet shape for the entry's description at its pose's scale.
    void BuildShape(Entry& e) {
        const Vec3 scale = SafeScale(e.pose.scale);
        const ShapeDesc& d = e.desc;
        if (d.kind == ShapeKind::Box) {
            // The clamp comes after scaling, so a flat box, or a tiny one at a small scale, still
            // ends up kMinSize thick on each half axis.
            e.shape = std::make_unique<btBoxShape>(ToBt(glm::max(d.halfExtents * scale, Vec3(kMinSize))));
        } else if (d.kind == ShapeKind::Capsule) {
            const int a = AxisIndex(d.axis);
            // The caps stay round, so the larger of the two cross scales widens them. Along Y with
            // radius 0.5, height 2 and scale (2, 3, 1), cross is 2 and the radius 1. Bullet wants
            // the length between the cap centres, 2 x 3 - 2 x 1 = 4, which makes 6 end to end.
            // With height 0.5 that would be -0.5, so it is held at 0 and a sphere remains.
            const float cross = std::max(scale[(a + 1) % 3], scale[(a + 2) % 3]);
            const float radius = std::max(d.radius * cross, kMinSize);
            const float line = std::max(d.height * scale[a] - 2.0f * radius, 0.0f);
            if (d.axis == Axis::X)
                e.shape = std::make_unique<btCapsuleShapeX>(radius, line);
            else if (d.axis == Axis::Y)
                e.shape = std::make_unique<btCapsuleShape>(radius, line);
            else
                e.shape = std::make_unique<btCapsuleShapeZ>(radius, line);
        } else {
            // The tree is built over unscaled triangles, so a mere scale change reuses it and
            // replaces just the thin scaled wrapper below. SetShape resets `bvh` to force a new
            // tree.
            if (!e.bvh || e.bvh->data != d.mesh) e.bvh = std::make_shared<MeshBvh>(d.mesh);
            e.shape = std::make_unique<btScaledBvhTriangleMeshShape>(e.bvh->shape.get(),
                                                                     ToBt(SafeMeshScale(e.pose.scale)));
        }
        // The assignment above has freed the previous shape, so the object must be pointed at the
        // new one before anything else uses it. Rebuild has taken it out of the world by now.
        e.object->setCollisionShape(e.shape.get());
    }

    void ApplyTransform(Entry& e) {
        const Pose& p = e.pose;
        const Quat rot = glm::normalize(p.rotation);
        Vec3 origin = p.position;
        // Bullet centres boxes and capsules on the object's origin, so the offset goes into the
        // transform, scaled first and then turned: centre (1, 0, 0) at scale 2 and a quarter turn
        // about z shifts it by (0, 2, 0). A mesh has its offset in its vertices.
        if (e.desc.kind != ShapeKind::Mesh) origin += rot * (e.desc.center * p.scale);
        e.object->setWorldTransform(btTransform(ToBt(rot), ToBt(origin)));
    }

    // Shape changes go through the broadphase again: the proxy caches the shape's type.
    void Rebuild(Entry& e) {
        // Remembered so that a disabled collider is rebuilt without joining the world. Shape and
        // transform are both set before Link, because adding an object computes its bounds from
        // them.
        const bool was = e.inWorld;
        Unlink(e);
        BuildShape(e);
        ApplyTransform(e);
        if (was) Link(e);
    }

    // Exact world normal of a mesh triangle, facing the ray: Bullet's is the unscaled one.
    Vec3 MeshNormal(const Entry& e, int triangle, const Vec3& rayDir) const {
        const TriangleMeshData& m = *e.bvh->data;
        const size_t t = size_t(triangle) * 3;
        // Without a usable triangle the normal just points back along the ray, as it does below
        // for a triangle with no area.
        if (triangle < 0 || t + 2 >= m.indices.size()) return -rayDir;
        const btTransform& xf = e.object->getWorldTransform();
        const Vec3 s = SafeMeshScale(e.pose.scale);
        // Corners are scaled and placed first and the cross product is taken from the results, so
        // the normal is right under uneven or mirrored scale too. The scale must be the clamped
        // one BuildShape used.
        auto world = [&](uint32_t i) { return FromBt(xf * ToBt(m.positions[i] * s)); };
        const Vec3 a = world(m.indices[t]), b = world(m.indices[t + 1]), c = world(m.indices[t + 2]);
        Vec3 n = glm::cross(b - a, c - a);
        const float len = glm::length(n);
        // Written as a negation so that a NaN length falls back as well, instead of being divided
        // by.
        if (!(len > 0)) return -rayDir;
        n /= len;
        // Mesh triangles are hit from both sides, and mirroring flips their winding, so the sign
        // is chosen by the ray: a normal pointing along it is turned round.
        return glm::dot(n, rayDir) > 0 ? -n : n;
    }

    // Nearest hit among non-trigger colliders of the mask. Bullet already skips a box or capsule
    // around the ray's origin.
    struct NearestHit : btCollisionWorld::ClosestRayResultCallback {
        int triangle = -1;  // of the nearest hit so far, on meshes

        NearestHit(const btVector3& from, const btVector3& to, uint32_t mask) : ClosestRayResultCallback(from, to) {
            m_collisionFilterMask = int(mask);
        }

        bool needsCollision(btBroadphaseProxy* proxy) const override {
            // Replaces Bullet's two-way filter: just the collider's group bit is compared with the
            // ray's mask, and the proxy's own mask plays no part.
            if ((proxy->m_collisionFilterGroup & m_collisionFilterMask) == 0) return false;
            const auto* e = EntryOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return !e->isTrigger;
        }

        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
            // Bullet calls this for hits no farther than the closest so far, so the value belongs
            // to the current nearest hit. A box or capsule carries no triangle info, so one found
            // in front of a mesh resets it to -1.
            triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
        }
    };

    // The colliders whose bounds meet a box: the broad phase's candidates for one trigger.
    struct BoundsMeet : btBroadphaseAabbCallback {
        std::vector<const btCollisionObject*>& out;
        explicit BoundsMeet(std::vector<const btCollisionObject*>& o) : out(o) {}
        bool process(const btBroadphaseProxy* proxy) override {
            out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    };

    // Whether two colliders touch or overlap: any contact at or below zero distance.
    struct Touching : btCollisionWorld::ContactResultCallback {
        bool touching = false;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            // Bullet may also report points that are merely close, with a positive gap between the
            // surfaces; those don't count as touching.
            if (cp.getDistance() <= 0) touching = true;
            return 0;
        }
    };

    // The narrow phase for one pair, asked again only when one of the two has changed.
    bool Overlap(const Entry& tested, const Entry& other) {
        // A pair not seen before gets an entry with zero stamps here, so it goes on to the contact
        // test. The key keeps the order (tested, other), which is also the order the stamps are
        // compared in.
        PairAnswer& a = answers[{tested.serial, other.serial}];
        if (a.stampA == tested.stamp && a.stampB == other.stamp) return a.overlap;
        Touching t;
        world.contactPairTest(tested.object.get(), other.object.get(), t);
        a = {tested.stamp, other.stamp, t.touching};
        return t.touching;
    }

    void RemoveAll() {
        for (auto& s : slots) {
            if (!s->used) continue;
            Unlink(*s);
            s->object.reset();
            s->shape.reset();
            s->bvh.reset();
            s->desc = ShapeDesc();
            s->used = false;
            // Ids handed out before the clear must fail in Find, so each used slot moves on a
            // generation. Slots that were free moved on when they were emptied.
            ++s->generation;
        }
        freeSlots.clear();
        // Pushed from high to low because Add takes from the back: with three slots the list is 3,
        // 2, 1 and slot 1 is filled first.
        for (uint32_t i = uint32_t(slots.size()); i > 0; --i) freeSlots.push_back(i);
        count = 0;
        overlapping.clear();
        answers.clear();
        enters.clear();
    }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

ColliderId PhysicsWorld::Add(const ColliderDesc& desc) {
    // Shape and pose are checked before a slot is taken, so a refused collider leaves nothing
    // behind and the caller gets a null id. A bad layer is not refused but replaced.
    if (const std::string why = CheckShape(desc.shape); !why.empty()) {
        Log::Write("PhysicsWorld: collider not added: " + why);
        return {};
    }
    if (!IsUsablePose(desc.pose)) {
        Log::Write("PhysicsWorld: collider not added: its pose has NaN, infinity or a zero rotation");
        return {};
    }
    int layer = desc.layer;
    if (layer < 0 || layer > 31) {
        Log::Write("PhysicsWorld: layer " + std::to_string(layer) + " is outside 0..31, collider put on layer 0");
        layer = 0;
    }

    uint32_t index;
    if (!impl_->freeSlots.empty()) {
        index = impl_->freeSlots.back();
        impl_->freeSlots.pop_back();
    } else {
        impl_->slots.push_back(std::make_unique<Impl::Entry>());
        index = uint32_t(impl_->slots.size());
        impl_->slots.back()->index = index;
    }
    Impl::Entry& e = *impl_->slots[index - 1];
    e.used = true;
    e.serial = impl_->nextSerial++;
    e.userId = desc.userId;
    e.layer = layer;
    e.enabled = desc.enabled;
    e.isTrigger = desc.isTrigger;
    e.rayCastOnly = desc.rayCastOnly;
    impl_->Touch(e);
    e.desc = desc.shape;
    e.pose = desc.pose;
    // The object has to exist before BuildShape, which hands it the shape, and shape and transform
    // must be set before Link. A collider added disabled is fully built too, and Link then leaves
    // it out of the world.
    e.object = std::make_unique<btCollisionObject>();
    e.object->setUserPointer(&e);
    e.object->setCollisionFlags(e.object->getCollisionFlags() |
                                (e.isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    impl_->BuildShape(e);
    impl_->ApplyTransform(e);
    impl_->Link(e);
    ++impl_->count;
    return {index, e.generation};
}

void PhysicsWorld::Remove(ColliderId id) {
    // A null id is an ordinary case, a collider that had no shape, and passes silently. An id that
    // was valid once is logged.
    if (id.IsNull()) return;
    Impl::Entry* e = impl_->FindOrLog(id, "Remove");
    if (!e) return;
    // Unlinking comes first, while the object and its shape still exist; then they are freed in
    // the order of who points at whom. Forget needs the serial, which the slot's next collider
    // will overwrite.
    impl_->Unlink(*e);
    impl_->Forget(e->serial);
    e->object.reset();
    e->shape.reset();
    e->bvh.reset();
    e->desc = ShapeDesc();
    e->used = false;
    ++e->generation;
    impl_->freeSlots.push_back(id.index);
    --impl_->count;
}

void PhysicsWorld::Clear() { impl_->RemoveAll(); }

bool PhysicsWorld::Contains(ColliderId id) const { return impl_->Find(id) != nullptr; }

int PhysicsWorld::Count() const { return impl_->count; }

bool PhysicsWorld::SetShape(ColliderId id, const ShapeDesc& shape) {
    Impl::Entry* e = impl_->FindOrLog(id, "SetShape");
    if (!e) return false;
    // Checked before anything is touched, so on failure the old shape stays in place and the
    // caller decides what to do; Physics::Sync then removes the collider.
    if (const std::string why = CheckShape(shape); !why.empty()) {
        Log::Write("PhysicsWorld: shape not changed: " + why);
        return false;
    }
    e->desc = shape;
    e->bvh.reset();  // the same mesh handed over again may hold new triangles
    impl_->Rebuild(*e);
    impl_->Touch(*e);
    return true;
}

void PhysicsWorld::SetPose(ColliderId id, const Pose& pose) {
    Impl::Entry* e = impl_->FindOrLog(id, "SetPose");
    if (!e) return;
    if (!IsUsablePose(pose)) {
        Log::Write("PhysicsWorld: pose with NaN, infinity or a zero rotation, collider left where it was");
        return;
    }
    // Compares the clamped scales, since those are what shapes are built from: going from 0 to
    // 0.00005 rebuilds nothing, as both clamp to 0.0001. The sign is kept in the comparison so
    // that mirroring a mesh is noticed. It must run before the old pose is overwritten.
    const bool rescaled = SafeMeshScale(pose.scale) != SafeMeshScale(e->pose.scale);
    e->pose = pose;
    impl_->Touch(*e);
    if (rescaled) {
        impl_->Rebuild(*e);
        return;
    }
    impl_->ApplyTransform(*e);
    // A plain move keeps the shape and its place in the broad phase and refreshes just this
    // object's bounds. An object outside the world has no proxy to update; Link computes its
    // bounds when it joins.
    if (e->inWorld) impl_->world.updateSingleAabb(e->object.get());
}

void PhysicsWorld::SetEnabled(ColliderId id, bool enabled) {
    Impl::Entry* e = impl_->FindOrLog(id, "SetEnabled");
    if (!e || e->enabled == enabled) return;
    e->enabled = enabled;
    // A disabled collider drops out of the next detection's pairs, so one that is enabled again
    // after that detection and still overlaps is reported as a new enter.
    impl_->Touch(*e);
    if (enabled)
        impl_->Link(*e);
    else
        impl_->Unlink(*e);
}

void PhysicsWorld::SetTrigger(ColliderId id, bool isTrigger) {
    Impl::Entry* e = impl_->FindOrLog(id, "SetTrigger");
    if (!e || e->isTrigger == isTrigger) return;
    e->isTrigger = isTrigger;
    // The flag is cleared first and then set if wanted, leaving the other flags alone. No new
    // stamp is needed: being a trigger decides which pairs are asked about, not whether two shapes
    // overlap.
    int flags = e->object->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    e->object->setCollisionFlags(flags | (isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
}

void PhysicsWorld::SetRayCastOnly(ColliderId id, bool rayCastOnly) {
    Impl::Entry* e = impl_->FindOrLog(id, "SetRayCastOnly");
    if (e) e->rayCastOnly = rayCastOnly;
}

void PhysicsWorld::SetLayer(ColliderId id, int layer) {
    Impl::Entry* e = impl_->FindOrLog(id, "SetLayer");
    if (!e || e->layer == layer) return;
    if (layer < 0 || layer > 31) {
        Log::Write("PhysicsWorld: layer " + std::to_string(layer) + " is outside 0..31, layer not changed");
        return;
    }
    e->layer = layer;
    // The ray filter reads the group from the broad phase proxy, so writing it there takes effect
    // without removing and adding the object again. Outside the world there is no proxy, and Link
    // will use the stored layer.
    if (e->inWorld) e->object->getBroadphaseHandle()->m_collisionFilterGroup = int(1u << layer);
}

uint64_t PhysicsWorld::UserId(ColliderId id) const {
    const Impl::Entry* e = impl_->Find(id);
    return e ? e->userId : 0;
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RayHit& hit, float maxDistance,
                           uint32_t layerMask) const {
    const float dirLength = glm::length(direction);
    if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance)) {
        Log::Write("PhysicsWorld: ray cast with a NaN or infinite origin, direction or distance ignored");
        return false;
    }
    // The negated tests turn away zero and negative values. These are plain misses and aren't
    // logged, unlike the unusable numbers above.
    if (!(dirLength > 0) || !(maxDistance > 0) || layerMask == 0) return false;
    const Vec3 dir = direction / dirLength;
    // An infinite maxDistance passes the NaN test and is cut here, so the end point stays finite.
    const float length = std::min(maxDistance, kLongestRay);
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);

    Impl::NearestHit nearest(from, to, layerMask);
    impl_->world.rayTest(from, to, nearest);
    if (!nearest.hasHit()) return false;

    const auto* e = Impl::EntryOf(nearest.m_collisionObject);
    // Bullet's fraction runs from 0 at the origin to 1 at the end point, so 0.25 on an 8 metre ray
    // is 2 metres. `hit` is written from here on, so a miss leaves the caller's value untouched.
    hit.distance = float(nearest.m_closestHitFraction) * length;
    hit.point = origin + dir * hit.distance;
    hit.normal = e->desc.kind == ShapeKind::Mesh ? impl_->MeshNormal(*e, nearest.triangle, dir)
                                                 : glm::normalize(FromBt(nearest.m_hitNormalWorld));
    hit.collider = impl_->IdOf(*e);
    hit.userId = e->userId;
    return true;
}

// Works in two passes: the first gathers the touching pairs, the second compares them with the
// previous call's. The returned list is reused, so it holds until the next call or a Clear;
// Physics::Step copies it before running handlers.
const std::vector<TriggerEnter>& PhysicsWorld::DetectTriggerEnters() {
    Impl& im = *impl_;
    using Pair = Impl::Pair;
    im.now.clear();
    for (auto& s : im.slots) {
        if (!s->used || !s->inWorld || !s->isTrigger) continue;
        btCollisionObject* trig = s->object.get();
        btVector3 lo, hi;
        // Bounds come straight from the shape and transform, and the tree query keeps the exact
        // test to colliders near this trigger.
        trig->getCollisionShape()->getAabb(trig->getWorldTransform(), lo, hi);
        im.candidates.clear();
        Impl::BoundsMeet meet(im.candidates);
        im.world.getBroadphase()->aabbTest(lo, hi, meet);
        for (const btCollisionObject* o : im.candidates) {
            if (o == trig) continue;
            const Impl::Entry* other = Impl::EntryOf(o);
            if (other->rayCastOnly) continue;
            // Two triggers find each other twice; keep the pair once.
            if (other->isTrigger && other->serial < s->serial) continue;
            if (!im.Overlap(*s, *other)) continue;
            // The older collider goes first whichever of the two is the trigger, so a pair has one
            // key: trigger 7 meeting collider 3 is stored as (3, 7).
            im.now.push_back(s->serial < other->serial ? Pair{s.get(), other} : Pair{other, s.get()});
        }
    }
    // Gives reports a stable order by age, puts equal keys side by side for the check below, and
    // leaves `next` sorted for the following call's binary search.
    std::sort(im.now.begin(), im.now.end(), [](const Pair& x, const Pair& y) {
        return std::pair(x.a->serial, x.b->serial) < std::pair(y.a->serial, y.b->serial);
    });

    im.enters.clear();
    im.next.clear();
    for (const Pair& p : im.now) {
        const auto key = std::pair(p.a->serial, p.b->serial);
        if (!im.next.empty() && im.next.back() == key) continue;
        im.next.push_back(key);
        // Already overlapping at the previous call, so it is no enter. The key went into `next`
        // first, or the pair would be reported again on the call after this one.
        if (std::binary_search(im.overlapping.begin(), im.overlapping.end(), key)) continue;
        // At least one of the two is a trigger. When both are, the older one takes the trigger's
        // place in the report, and the pair is still reported once.
        const bool aIsTrigger = p.a->isTrigger;
        const Impl::Entry* trig = aIsTrigger ? p.a : p.b;
        const Impl::Entry* other = aIsTrigger ? p.b : p.a;
        im.enters.push_back({im.IdOf(*trig), trig->userId, im.IdOf(*other), other->userId});
    }
    // This call's pairs become the ones to compare with. Pairs that came apart aren't among them,
    // so touching again later counts as a new enter. Swapping keeps both buffers' memory for
    // reuse.
    std::swap(im.overlapping, im.next);
    return im.enters;
}

}  // namespace ps
