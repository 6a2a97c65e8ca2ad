/*
 * Answers point queries by walking a list of raw pointers in the order the colliders were enabled,
 * so the earliest match wins. Attach and Detach keep the list, and an engine reset empties it.
 */
#include "platform/physics/Physics2D.h"

#include <algorithm>
#include <vector>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/physics/Collider2D.h"

namespace ps {
namespace {

std::vector<Collider2D*>& Live() {
    static std::vector<Collider2D*>* v = new std::vector<Collider2D*>;  // outlives static teardown
    return *v;
}

}  // namespace

Collider2D* Physics2D::OverlapPoint(const Vec2& worldPoint, uint32_t layerMask) {
    for (Collider2D* c : Live()) {
        const int layer = c->gameObject()->layer;
        // Shifting by a layer outside 0..31 would be undefined, so such a collider matches no
        // mask. Layer 3 tests the mask's bit of value 8.
        if (layer < 0 || layer > 31 || (layerMask & (1u << layer)) == 0) continue;
        if (c->OverlapPoint(worldPoint)) return c;
    }
    return nullptr;
}

int Physics2D::ColliderCount() { return int(Live().size()); }

void Physics2D::Attach(Collider2D& c) {
    static long long hookedAt = -1;
    if (Engine::NeedsHook(hookedAt)) {
        Engine::AddResetListener("physics2d", [] { Live().clear(); });
    }
    auto& v = Live();
    if (std::find(v.begin(), v.end(), &c) == v.end()) v.push_back(&c);
}

void Physics2D::Detach(Collider2D& c) {
    auto& v = Live();
    v.erase(std::remove(v.begin(), v.end(), &c), v.end());
}

}  // namespace ps
