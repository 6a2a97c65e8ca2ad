// Base of the 2D colliders: flat shapes in the world's xy plane, placed by the object's
// transform (position x and y, turn about z, scale x and y), used for point tests.
#pragma once
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/physics/Shape2D.h"

namespace ps {

class Collider2D : public Component {
public:
    bool isTrigger = false;  ///< kept for the scenes; point tests treat triggers like the rest

    Collider2D() = default;
    Collider2D(const Collider2D& o) : Component(o), isTrigger(o.isTrigger) {}
    ~Collider2D() override;

    /// True when the world point lies on or inside the shape. Always false while the collider
    /// is disabled or its object inactive.
    bool OverlapPoint(const Vec2& worldPoint) const;
    /// The placement the transform gives the shape now.
    Pose2D WorldPose() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    virtual bool Contains(const Pose2D& pose, const Vec2& worldPoint) const = 0;
};

}  // namespace ps
