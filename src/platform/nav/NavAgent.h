// A navigation agent: walks its object along the active navigation mesh to a destination,
// speeding up by `acceleration`, braking to arrive, and turning about y to face its motion.
// Stepped once a frame in the engine's navigation phase by the game time step, so it follows
// the global time scale. Each step starts from the object's current position, so tweens and
// other code may move the object in between; a stopped agent leaves it alone.
#pragma once
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"

namespace ps {

class NavAgent : public Component {
public:
    float speed = 1.0f;              ///< top speed, m/s
    float acceleration = 8.0f;       ///< m/s², also used to brake
    float angularSpeed = 360.0f;     ///< turning, degrees/s
    float stoppingDistance = 0.0f;   ///< arrives this far from the destination, m
    bool isStopped = false;          ///< while true the agent stands still (its path is kept)
    bool updateRotation = true;      ///< turn the object to face its motion

    NavAgent() = default;
    /// Copies take the settings, not the path.
    NavAgent(const NavAgent& o);

    /// Walks to the point of the active mesh nearest `target`. False (after a log line) when there
    /// is no active mesh or the agent or the target is off it.
    bool SetDestination(const Vec3& target);
    /// Forgets the destination; the agent comes to rest.
    void ResetPath();
    /// Moves the object to the nearest mesh point of `position` at once, at rest.
    bool Warp(const Vec3& position);

    bool HasPath() const { return hasPath_; }
    const Vec3& Destination() const { return destination_; }
    /// Metres left along the path; 0 without one.
    float RemainingDistance() const;
    const Vec3& Velocity() const { return velocity_; }
    /// The path's corners from the last step, starting at the agent.
    const std::vector<Vec3>& PathCorners() const { return corners_; }

    /// Moves by `seconds` of game time.
    void Advance(float seconds);
    /// Engine use: advances every active agent by the frame's game time, in creation order.
    static void StepAll();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool Replan(const Vec3& from);
    bool hasPath_ = false;
    Vec3 destination_{0.0f};
    Vec3 velocity_{0.0f};
    std::vector<Vec3> corners_;
};

}  // namespace ps
