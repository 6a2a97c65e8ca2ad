/*
 * Hands the world a copied snapshot of the shared mesh when the mesh object or its version differs
 * from the last handover.
 */
#include "platform/physics/MeshCollider.h"

namespace ps {

Collider::ShapeState MeshCollider::UpdateShape(ShapeDesc& out) {
    const bool same = handed_ && lastMesh_.lock() == sharedMesh && (!sharedMesh || sharedMesh->version == lastVersion_);
    // An unchanged mesh without triangles still reports None, which keeps the collider out of the
    // world.
    if (same) return sharedMesh && !sharedMesh->indices.empty() ? ShapeState::Same : ShapeState::None;
    handed_ = true;
    lastMesh_ = sharedMesh;
    lastVersion_ = sharedMesh ? sharedMesh->version : 0;
    if (!sharedMesh || sharedMesh->indices.empty()) return ShapeState::None;
    auto data = std::make_shared<TriangleMeshData>();
    data->positions = sharedMesh->positions;
    data->indices = sharedMesh->indices;
    out = ShapeDesc::Mesh(std::move(data));
    return ShapeState::Changed;
}

}  // namespace ps
