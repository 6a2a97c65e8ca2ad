/*
 * Gathers floor triangles in world space, builds a mesh from them and swaps it into the active set
 * in place of this surface's previous one. Enabling always rebuilds; disabling withdraws the mesh
 * but keeps the pointer.
 */
#include "platform/nav/NavMeshSurface.h"

#include "platform/SceneObject.h"
#include "platform/anim/SkinnedMeshRenderer.h"

namespace ps {
namespace {

void Append(const Mesh& mesh, const Mat4& toWorld, std::vector<Vec3>& verts, std::vector<uint32_t>& idx) {
    // Shifts indices past the vertices already gathered: after a mesh of 4 vertices, the next
    // mesh's index 0 becomes 4.
    const uint32_t base = uint32_t(verts.size());
    for (const Vec3& p : mesh.positions) verts.push_back(Vec3(toWorld * Vec4(p, 1.0f)));
    for (uint32_t i : mesh.indices) idx.push_back(base + i);
}

}  // namespace

bool NavMeshSurface::BuildNavMesh() {
    std::vector<Vec3> verts;
    std::vector<uint32_t> idx;
    if (sourceMesh) {
        Append(*sourceMesh, transform().LocalToWorld(), verts, idx);
    } else {
        for (MeshRenderer* r : gameObject()->GetComponentsInChildren<MeshRenderer>()) {
            // Characters are not floor.
            if (!r->mesh || dynamic_cast<SkinnedMeshRenderer*>(r)) continue;
            Append(*r->mesh, r->transform().LocalToWorld(), verts, idx);
        }
    }
    auto built = NavMesh::Build(verts, idx, settings, gameObject()->name);
    // The old mesh is withdrawn even when the new build failed, so agents do not keep walking an
    // outdated floor.
    if (navMesh_) NavMesh::Deactivate(navMesh_.get());
    navMesh_ = built;
    if (!navMesh_) return false;
    NavMesh::SetActive(navMesh_);
    return true;
}

void NavMeshSurface::OnEnable() { BuildNavMesh(); }

void NavMeshSurface::OnDisable() {
    if (navMesh_) NavMesh::Deactivate(navMesh_.get());
}

}  // namespace ps
