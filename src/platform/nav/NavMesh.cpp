// The parts of the navigation mesh that do not depend on the library building it: the checks
// of the input and the set of active meshes.
#include "platform/nav/NavMesh.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/nav/NavMeshBuild.h"

namespace ps {
namespace {

// The last entry is the active mesh. Entries share ownership, so a mesh stays alive while it is in
// the set.
std::vector<std::shared_ptr<NavMesh>>& ActiveStack() {
    static auto* v = new std::vector<std::shared_ptr<NavMesh>>;  // outlives static teardown
    return *v;
}

void HookReset() {
    static long long hookedAt = -1;
    if (!Engine::NeedsHook(hookedAt)) return;
    Engine::AddResetListener("navmesh", [] { ActiveStack().clear(); });
}

}  // namespace

// Stops at the first problem and may leave `in` partly filled, so use it only when the returned
// text is empty.
std::string PrepareNavMeshBuild(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                                const NavMeshBuildSettings& s, NavMeshBuildInput& in) {
    if (vertices.empty() || indices.size() < 3 || indices.size() % 3 != 0) return "no triangles";
    // Written as negated comparisons so that NaN fails as well. Radius and climb may be zero; the
    // sizes and the agent's height may not.
    if (!(s.cellSize > 0) || !(s.cellHeight > 0) || !(s.agentHeight > 0) || !(s.agentRadius >= 0) || !(s.agentMaxClimb >= 0) ||
        !(s.maxSlopeDegrees > 0 && s.maxSlopeDegrees < 90))
        return "bad settings";
    in.verts.clear();
    in.verts.reserve(vertices.size() * 3);
    for (const Vec3& v : vertices) {
        if (!IsFinite(v)) return "a vertex is not finite";
        in.verts.insert(in.verts.end(), {v.x, v.y, v.z});
    }
    const size_t nt = indices.size() / 3;
    // Floors count whichever way their triangles wind: turn each to face up.
    in.tris.assign(indices.size(), 0);
    for (size_t t = 0; t < nt; ++t) {
        const uint32_t a = indices[t * 3], b = indices[t * 3 + 1], c = indices[t * 3 + 2];
        // Must come before the vertices are read below.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) return "an index is out of range";
        // The sign of the normal's y tells the winding. For (0,0,0), (1,0,0), (0,0,1) it is -1, so
        // b and c are swapped; a vertical triangle gives 0 and keeps its order.
        const Vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        const bool up = n.y >= 0.0f;
        in.tris[t * 3] = int(a);
        in.tris[t * 3 + 1] = int(up ? b : c);
        in.tris[t * 3 + 2] = int(up ? c : b);
    }

    in.cs = s.cellSize;
    in.ch = s.cellHeight;
    in.walkableSlopeAngle = s.maxSlopeDegrees;
    // Height and radius round up and climb rounds down, so voxel rounding never lets an agent
    // through a tighter gap or up a taller step than asked. With 0.25 m cells, a radius of 0.3 m
    // becomes 2 cells and a climb of 0.3 m becomes 1.
    in.walkableHeight = int(std::ceil(s.agentHeight / s.cellHeight));
    in.walkableClimb = int(std::floor(s.agentMaxClimb / s.cellHeight));
    in.walkableRadius = int(std::ceil(s.agentRadius / s.cellSize));
    // 12 m expressed in cells: 48 at a cell size of 0.25 m.
    in.maxEdgeLen = int(12.0f / s.cellSize);
    in.detailSampleDist = s.cellSize * 6.0f;
    in.detailSampleMaxError = s.cellHeight;
    in.agentHeight = s.agentHeight;
    in.agentRadius = s.agentRadius;
    in.agentMaxClimb = s.agentMaxClimb;
    // Starting from the first vertex, not from zero, keeps the origin out of the bounds of a floor
    // that lies elsewhere.
    for (int k = 0; k < 3; ++k) {
        in.bmin[k] = in.bmax[k] = in.verts[size_t(k)];
    }
    for (size_t i = 0; i < in.verts.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            in.bmin[k] = std::min(in.bmin[k], in.verts[i + size_t(k)]);
            in.bmax[k] = std::max(in.bmax[k], in.verts[i + size_t(k)]);
        }
    }
    // Room above the floor for the clearance test.
    in.bmin[1] -= s.cellHeight;
    in.bmax[1] += s.agentHeight + s.cellHeight;
    // Rounds to the nearest cell: 2.6 m at 0.25 m is 10.4, so 10. A floor narrower than half a
    // cell gives 0 and is refused below.
    in.gridWidth = int((in.bmax[0] - in.bmin[0]) / in.cs + 0.5f);
    in.gridHeight = int((in.bmax[2] - in.bmin[2]) / in.cs + 0.5f);
    // Multiplied as double because the product of two large ints could overflow before the
    // comparison.
    if (in.gridWidth <= 0 || in.gridHeight <= 0 || double(in.gridWidth) * in.gridHeight > 4.0e7)
        return "the floor is empty or too large";
    return "";
}

std::shared_ptr<NavMesh> NavMesh::Build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                                        const NavMeshBuildSettings& s, const std::string& label) {
    const std::string who = label.empty() ? std::string("navigation mesh") : "navigation mesh of '" + label + "'";
    NavMeshBuildInput in;
    // `why` is filled by this check or by FromInput, so one log line serves both kinds of failure.
    std::string why = PrepareNavMeshBuild(vertices, indices, s, in);
    std::shared_ptr<NavMesh> mesh;
    if (why.empty()) mesh = FromInput(in, why);
    if (!mesh) Log::Write("NavMesh: " + who + " not built: " + why);
    return mesh;
}

// Returns a shared pointer, so a caller's mesh stays valid even if it is deactivated meanwhile.
std::shared_ptr<NavMesh> NavMesh::Active() {
    auto& v = ActiveStack();
    return v.empty() ? nullptr : v.back();
}

void NavMesh::SetActive(std::shared_ptr<NavMesh> mesh) {
    HookReset();
    if (!mesh) return;
    // Removing it first moves a mesh that is already listed to the top instead of listing it
    // twice.
    Deactivate(mesh.get());
    ActiveStack().push_back(std::move(mesh));
}

// Removing a mesh that is not on top leaves the active one unchanged, and an unlisted mesh is
// ignored.
void NavMesh::Deactivate(const NavMesh* mesh) {
    auto& v = ActiveStack();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& m) { return m.get() == mesh; }), v.end());
}

}  // namespace ps
