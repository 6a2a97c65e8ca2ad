// Point queries over the 2D colliders that are enabled on active objects.
#pragma once
#include <cstdint>

#include "platform/Layers.h"
#include "platform/Math.h"

namespace ps {

class Collider2D;

class Physics2D {
public:
    /// The first collider, in the order they were enabled, on the mask's layers that holds
    /// `worldPoint`; null when none does.
    static Collider2D* OverlapPoint(const Vec2& worldPoint, uint32_t layerMask = Layers::kAll);
    /// Number of colliders enabled on active objects.
    static int ColliderCount();

    /// Collider2D use; safe to repeat.
    static void Attach(Collider2D& c);
    static void Detach(Collider2D& c);
};

}  // namespace ps
