/*
 * Registers 2D colliders for point queries and answers a query by flattening the transform to a
 * Pose2D for the subclass's Contains.
 */
#include "platform/physics/Collider2D.h"

#include <cmath>

#include "platform/Transform.h"
#include "platform/physics/Physics2D.h"

namespace ps {

Collider2D::~Collider2D() { Physics2D::Detach(*this); }

void Collider2D::OnEnable() { Physics2D::Attach(*this); }

void Collider2D::OnDisable() { Physics2D::Detach(*this); }

void Collider2D::OnDestroy() { Physics2D::Detach(*this); }

Pose2D Collider2D::WorldPose() const {
    const Transform& t = transform();
    const Vec3 xAxis = t.Rotation() * Vec3(1, 0, 0);
    const Vec3 scale = t.LossyScale();
    Pose2D p;
    p.position = Vec2(t.Position());
    // The turned x axis gives the angle: a quarter turn about z makes it (0, 1), and atan2(1, 0)
    // is pi/2.
    p.angleRadians = std::atan2(xAxis.y, xAxis.x);
    p.scale = Vec2(scale);
    return p;
}

bool Collider2D::OverlapPoint(const Vec2& worldPoint) const {
    if (!IsActiveAndEnabled()) return false;
    return Contains(WorldPose(), worldPoint);
}

}  // namespace ps
