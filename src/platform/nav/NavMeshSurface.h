// Builds a navigation mesh from a room's floor when enabled (at scene load) and makes it the
// active mesh until disabled. The floor is `sourceMesh`, or else the meshes of the
// MeshRenderers on this object and its children, taken in world space at build time.
#pragma once
#include <memory>

#include "platform/Component.h"
#include "platform/Mesh.h"
#include "platform/nav/NavMesh.h"

namespace ps {

class NavMeshSurface : public Component {
public:
    NavMeshBuildSettings settings;
    std::shared_ptr<Mesh> sourceMesh;   ///< in this object's space; null: the renderers' meshes

    NavMeshSurface() = default;
    /// Copies take the settings; each builds its own mesh when enabled.
    NavMeshSurface(const NavMeshSurface& o) : Component(o), settings(o.settings), sourceMesh(o.sourceMesh) {}

    /// Rebuilds now from the current floor and makes the result active. False when nothing walkable.
    bool BuildNavMesh();
    const std::shared_ptr<NavMesh>& navMesh() const { return navMesh_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    std::shared_ptr<NavMesh> navMesh_;
};

}  // namespace ps
