/*
 * Moves agents along the active navigation mesh, one step per frame. Enabling an agent puts it in
 * a shared list and hooks StepAll into the engine, which then calls Advance on each live, enabled
 * agent. SetDestination snaps the target to the mesh and plans once to prove a path exists;
 * Advance plans again from the object's current position at each moving step, so corners_ is
 * replaced rather than used up. hasPath_ decides whether an agent moves at all.
 */
#include "platform/nav/NavAgent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Snapshot.h"
#include "platform/Time.h"
#include "platform/nav/NavMesh.h"

#include <glm/gtc/constants.hpp>

namespace ps {
namespace {

constexpr float kArrived = 1e-3f;    // metres
constexpr float kSnapDistance = 2.0f; // how far off the mesh a destination or agent may be, m

std::vector<NavAgent*>& Live() {
    static auto* v = new std::vector<NavAgent*>;  // outlives static teardown
    return *v;
}

// Harmless for an agent that is not listed, so the enable, disable and destroy handlers may call
// it in whatever order they run.
void Drop(NavAgent* a) {
    auto& v = Live();
    v.erase(std::remove(v.begin(), v.end(), a), v.end());
}

// Registers the step and the reset listener when NeedsHook asks for it. The listener empties the
// list, so no pointer from before a reset is stepped.
void Hook() {
    static long long hookedAt = -1;
    if (!Engine::NeedsHook(hookedAt)) return;
    Engine::RegisterSystem(Phase::Navigation, "navigation", [] { NavAgent::StepAll(); });
    Engine::AddResetListener("navigation", [] { Live().clear(); });
}

// Huge coordinates are cut at 95 characters instead of overrunning the buffer.
std::string Text(const Vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", double(v.x), double(v.y), double(v.z));
    return buf;
}

// Settings are plain fields: anything but a finite positive number counts as 0.
float Positive(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// Zero for no corners or just one. Corners (0,0,0), (3,0,0), (3,0,4) give 3 + 4 = 7.
float PathLength(const std::vector<Vec3>& c) {
    float len = 0.0f;
    for (size_t i = 1; i < c.size(); ++i) len += glm::length(c[i] - c[i - 1]);
    return len;
}

}  // namespace

NavAgent::NavAgent(const NavAgent& o)
    : Component(o),
      speed(o.speed),
      acceleration(o.acceleration),
      angularSpeed(o.angularSpeed),
      stoppingDistance(o.stoppingDistance),
      isStopped(o.isStopped),
      updateRotation(o.updateRotation) {}

bool NavAgent::SetDestination(const Vec3& target) {
    const std::string who = gameObject() ? gameObject()->name : std::string("?");
    auto mesh = NavMesh::Active();
    if (!mesh) {
        Log::Write("NavAgent: no navigation mesh for '" + who + "'");
        return false;
    }
    Vec3 onMesh;
    if (!IsFinite(target) || !mesh->SamplePosition(target, onMesh, kSnapDistance)) {
        Log::Write("NavAgent: destination " + Text(target) + " of '" + who + "' is off the navigation mesh");
        return false;
    }
    destination_ = onMesh;
    // Replan reads destination_, so both are set before it runs. A path that stops short of the
    // target still counts as success: the agent walks to the nearest reachable point.
    hasPath_ = true;
    if (!Replan(transform().Position())) {
        Log::Write("NavAgent: '" + who + "' at " + Text(transform().Position()) + " is off the navigation mesh");
        hasPath_ = false;
        return false;
    }
    return true;
}

void NavAgent::ResetPath() {
    hasPath_ = false;
    corners_.clear();
    velocity_ = Vec3(0.0f);
}

// Keeps any path; the next moving step plans from the new place.
bool NavAgent::Warp(const Vec3& position) {
    auto mesh = NavMesh::Active();
    Vec3 onMesh;
    if (!mesh || !IsFinite(position) || !mesh->SamplePosition(position, onMesh, kSnapDistance)) return false;
    transform().SetPosition(onMesh);
    velocity_ = Vec3(0.0f);
    return true;
}

// Measured to the end of the path, without taking off stoppingDistance.
float NavAgent::RemainingDistance() const { return hasPath_ ? PathLength(corners_) : 0.0f; }

bool NavAgent::Replan(const Vec3& from) {
    auto mesh = NavMesh::Active();
    if (!mesh) return false;
    return mesh->FindPath(from, destination_, corners_);
}

void NavAgent::Advance(float seconds) {
    if (!hasPath_ || !gameObject()) return;
    // The negated test also catches NaN. A zero time step leaves velocity_ as it was, while
    // isStopped clears it.
    if (isStopped || !(seconds > 0.0f)) {
        if (isStopped) velocity_ = Vec3(0.0f);
        return;
    }
    // From wherever the object is now: tweens and scripts may have moved it.
    const Vec3 from = transform().Position();
    // A failed FindPath leaves corners_ empty; hasPath_ then stays set and the next step tries
    // again.
    if (!Replan(from) || corners_.size() < 2) {
        velocity_ = Vec3(0.0f);
        if (!corners_.empty()) hasPath_ = false;  // already there
        return;
    }
    // Negative once inside the stopping distance, which the arrival test below also catches.
    const float remaining = PathLength(corners_) - Positive(stoppingDistance);
    if (remaining <= kArrived) {
        ResetPath();
        return;
    }

    // Speed up by `acceleration`, and brake in time to stop at the end.
    const float top = Positive(speed), accel = Positive(acceleration);
    const float current = glm::length(velocity_);
    // From v² = 2as, the highest speed that can still brake to zero in the distance left: at 8
    // m/s² with 1 m to go, 4 m/s.
    const float brake = std::sqrt(2.0f * accel * remaining);
    const float wanted = std::min(top, brake);
    const float step = accel * seconds;
    const float now = wanted > current ? std::min(wanted, current + step) : std::max(wanted, current - step);
    // Capped so that a long frame cannot carry the agent past its stopping point.
    float travel = std::min(now * seconds, remaining);

    // Walk along the corners from the path's start (the object's place on the mesh), turning
    // at each corner reached within the step.
    Vec3 pos = corners_[0];
    Vec3 dir(0.0f);
    // With 0.8 m to travel and the first corner 0.5 m away, 0.5 m goes on the first segment and
    // 0.3 m on the next. Near-zero segments are skipped to avoid dividing by zero.
    for (size_t i = 1; i < corners_.size() && travel > 0.0f; ++i) {
        const Vec3 seg = corners_[i] - pos;
        const float len = glm::length(seg);
        if (len <= 1e-6f) continue;
        dir = seg / len;
        const float d = std::min(travel, len);
        pos += dir * d;
        travel -= d;
    }
    // Nothing was travelled, so the first segment supplies a direction to face.
    if (dir == Vec3(0.0f) && corners_.size() >= 2) dir = glm::normalize(corners_[1] - corners_[0]);
    transform().SetPosition(pos);
    velocity_ = dir * now;
    if (remaining - now * seconds <= kArrived) velocity_ = Vec3(0.0f);

    // Face the motion, turning no faster than angularSpeed.
    const Vec2 flat(dir.x, dir.z);
    if (updateRotation && glm::length(flat) > 1e-4f) {
        const Vec3 fwd = transform().Forward();
        const float yawNow = std::atan2(fwd.x, fwd.z);
        const float yawWant = std::atan2(flat.x, flat.y);
        // Yaw is measured from +z towards +x. The remainder picks the shorter way round: from 170°
        // to -170° the raw difference of -340° becomes +20°.
        float delta = std::remainder(yawWant - yawNow, 2.0f * glm::pi<float>());
        const float maxTurn = glm::radians(Positive(angularSpeed)) * seconds;
        delta = std::clamp(delta, -maxTurn, maxTurn);
        // Built from yaw alone, so any pitch or roll the object had is dropped.
        transform().SetRotation(glm::angleAxis(yawNow + delta, Vec3(0, 1, 0)));
    }
}

void NavAgent::StepAll() {
    const float dt = Time::deltaTime;
    static std::vector<Ref<NavAgent>> spare;
    // Loops over references taken from the list, not the list itself, so agents may join or leave
    // during the step.
    for (const Ref<NavAgent>& a : Snapshot(spare, Live()))
        if (NavAgent* ag = a.Get(); ag && ag->IsActiveAndEnabled()) ag->Advance(dt);
}

void NavAgent::OnEnable() {
    Hook();
    // Keeps the agent from being listed, and so stepped, twice.
    Drop(this);
    Live().push_back(this);
}

// The path survives, so an agent enabled again walks on to its old destination.
void NavAgent::OnDisable() {
    Drop(this);
    velocity_ = Vec3(0.0f);
}

void NavAgent::OnDestroy() { Drop(this); }

}  // namespace ps
