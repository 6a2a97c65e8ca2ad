/*
 * Keeps a registry of the enabled 3D colliders and mirrors them into one PhysicsWorld. Attach
 * gives a collider a user id and Sync pushes its shape, pose and flags; hits and trigger reports
 * come back with that id, which Lookup turns into a pointer again. Raycast and Step both sync
 * first, so their answers match the present transforms. The registry holds raw pointers, so a
 * collider has to Detach before it dies.
 */
#include "platform/physics/Physics.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/Behaviour.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Snapshot.h"
#include "platform/physics/Collider.h"

namespace ps {
namespace {

struct Registry {
    PhysicsWorld world;
    std::vector<Collider*> live;  // in the order they joined: syncing order
    std::unordered_map<uint64_t, Collider*> byUser;
    // Starts at 1 because 0 marks an unregistered collider. Ids are not reused, so a stale one
    // finds nothing rather than a newer collider.
    uint64_t nextUser = 1;
    long long hookedAt = -1;  // reset count it last hooked into the engine at
};

Registry& R() {
    static Registry* r = new Registry;  // never destroyed: colliders may outlive static teardown
    return *r;
}

Collider* Lookup(uint64_t userId) {
    auto it = R().byUser.find(userId);
    return it == R().byUser.end() ? nullptr : it->second;
}

Pose PoseOf(const Transform& t) {
    Pose p;
    p.position = t.Position();
    p.rotation = t.Rotation();
    p.scale = t.LossyScale();
    return p;
}

bool SamePose(const Pose& a, const Pose& b) {
    return a.position == b.position && a.rotation == b.rotation && a.scale == b.scale;
}

// Called by Attach before it lists the collider, so the step and the reset listener are in place
// by the time there is anything to step or cut loose.
void Hook() {
    Registry& r = R();
    if (!Engine::NeedsHook(r.hookedAt)) return;
    Engine::RegisterSystem(Phase::Physics, "physics", [] { Physics::Step(); });
    Engine::AddResetListener("physics", [] {
        // Scenes are gone by now; anything left behind is cut loose rather than left dangling.
        Registry& reg = R();
        // Walks a copy because Detach erases from `live`.
        for (Collider* c : std::vector<Collider*>(reg.live)) Physics::Detach(*c);
        reg.world.Clear();
    });
}

// Every active, enabled behaviour on `target` hears about `other`.
void Tell(const Ref<Collider>& target, const Ref<Collider>& other) {
    if (!target || !other) return;
    SceneObject* obj = target->gameObject();
    // Handlers may deactivate things; each behaviour is asked again just before its turn.
    for (Behaviour* b : obj->GetComponents<Behaviour>())
        if (other && b->IsActiveAndEnabled()) b->OnTriggerEnter(*other.Get());
}

}  // namespace

PhysicsWorld& Physics::World() { return R().world; }

int Physics::ColliderCount() { return int(R().live.size()); }

void Physics::Attach(Collider& c) {
    Hook();
    Registry& r = R();
    // userId_ doubles as the registered flag, so a repeated Attach neither lists the collider
    // twice nor changes its id.
    if (c.userId_ != 0) return;
    c.userId_ = r.nextUser++;
    r.live.push_back(&c);
    r.byUser[c.userId_] = &c;
    // Detach dropped the world entry but not the component's record of its last shape. Without
    // this, UpdateShape would answer Same and Sync would leave a re-enabled collider out of the
    // world.
    c.ForgetShape();
    Sync(c);
}

void Physics::Detach(Collider& c) {
    if (c.userId_ == 0) return;
    Registry& r = R();
    r.byUser.erase(c.userId_);
    r.live.erase(std::remove(r.live.begin(), r.live.end(), &c), r.live.end());
    // id_ may be null here, for a registered collider that had no shape; Remove ignores that.
    r.world.Remove(c.id_);
    c.id_ = {};
    c.userId_ = 0;
}

void Physics::Sync(Collider& c) {
    PhysicsWorld& w = R().world;
    SceneObject* obj = c.gameObject();
    if (!obj) return;
    ShapeDesc shape;
    switch (c.UpdateShape(shape)) {
        case Collider::ShapeState::None:
            w.Remove(c.id_);
            c.id_ = {};
            return;
        case Collider::ShapeState::Changed:
            if (!c.id_.IsNull() && !w.SetShape(c.id_, shape)) {
                // A bad new shape: better no collider than the old one standing in for it.
                w.Remove(c.id_);
                c.id_ = {};
                return;
            }
            // Null for a collider that just joined, or whose earlier shape was missing or refused.
            // Add takes the whole state at once, and the last values are recorded so that later
            // syncs push just the differences.
            if (c.id_.IsNull()) {
                ColliderDesc d;
                d.shape = shape;
                d.pose = PoseOf(obj->transform());
                d.userId = c.userId_;
                d.layer = obj->layer;
                d.isTrigger = c.isTrigger;
                d.rayCastOnly = c.rayCastOnly;
                c.id_ = w.Add(d);
                c.lastPose_ = d.pose;
                c.lastLayer_ = d.layer;
                c.lastTrigger_ = d.isTrigger;
                c.lastRayCastOnly_ = d.rayCastOnly;
                return;
            }
            break;
        case Collider::ShapeState::Same:
            if (c.id_.IsNull()) return;  // refused before; it logged then
            break;
    }
    const Pose pose = PoseOf(obj->transform());
    // SetPose gives the entry a new stamp, which voids its cached overlap answers, so an unmoved
    // collider is kept away from it.
    if (!SamePose(pose, c.lastPose_)) {
        w.SetPose(c.id_, pose);
        c.lastPose_ = pose;
    }
    if (obj->layer != c.lastLayer_) {
        w.SetLayer(c.id_, obj->layer);
        c.lastLayer_ = obj->layer;
    }
    if (c.isTrigger != c.lastTrigger_) {
        w.SetTrigger(c.id_, c.isTrigger);
        c.lastTrigger_ = c.isTrigger;
    }
    if (c.rayCastOnly != c.lastRayCastOnly_) {
        w.SetRayCastOnly(c.id_, c.rayCastOnly);
        c.lastRayCastOnly_ = c.rayCastOnly;
    }
}

void Physics::SyncColliders() {
    static std::vector<Collider*> spare;
    for (Collider* c : Snapshot(spare, R().live)) Sync(*c);
}

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask) {
    SyncColliders();
    RayHit h;
    if (!R().world.Raycast(origin, direction, h, maxDistance, layerMask)) return false;
    Collider* c = Lookup(h.userId);
    if (!c) return false;
    hit.point = h.point;
    hit.normal = h.normal;
    hit.distance = h.distance;
    hit.collider = c;
    hit.object = c->gameObject();
    return true;
}

void Physics::Step() {
    SyncColliders();
    // A copy: handlers may switch colliders on and off, and that must not disturb this list.
    const std::vector<TriggerEnter> enters = R().world.DetectTriggerEnters();
    for (const TriggerEnter& e : enters) {
        // Looked up per report, since a handler for an earlier pair may have detached one of these
        // colliders; its id then finds nothing and the pair is skipped.
        const Ref<Collider> trigger(Lookup(e.triggerUserId));
        const Ref<Collider> other(Lookup(e.otherUserId));
        if (!trigger || !other || trigger->gameObject() == other->gameObject()) continue;
        Tell(trigger, other);
        Tell(other, trigger);
    }
}

}  // namespace ps
