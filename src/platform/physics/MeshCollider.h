// A triangle mesh collider. It takes a snapshot of `sharedMesh`'s positions and triangles, and
// takes a new one when the mesh is replaced or its version changes (Mesh::Touch).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/Mesh.h"
#include "platform/physics/Collider.h"

namespace ps {

class MeshCollider : public Collider {
public:
    std::shared_ptr<Mesh> sharedMesh;  ///< null or without triangles: the collider is not in the world

protected:
    ShapeState UpdateShape(ShapeDesc& out) override;
    void ForgetShape() override { handed_ = false; }

private:
    bool handed_ = false;
    std::weak_ptr<Mesh> lastMesh_;  // weak: a new mesh at a freed one's address still counts as new
    uint64_t lastVersion_ = 0;
};

}  // namespace ps
