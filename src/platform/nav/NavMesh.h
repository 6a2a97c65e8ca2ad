// A navigation mesh: the walkable part of some world-space triangles, built with Recast and
// queried with Detour. Agents walk on the active mesh (the last one made active).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace ps {

struct NavMeshBuildSettings {
    float cellSize = 0.05f;          ///< horizontal voxel size, m
    float cellHeight = 0.02f;        ///< vertical voxel size, m
    float agentRadius = 0.2f;        ///< walls and edges are kept this far away, m
    float agentHeight = 1.6f;        ///< clearance an agent needs, m
    float agentMaxClimb = 0.2f;      ///< highest step, m
    float maxSlopeDegrees = 45.0f;   ///< steeper triangles are not walkable
};

class NavMesh {
public:
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    /// Builds from world-space triangles (three indices each). Null after one log line naming
    /// `label` when nothing is walkable or the input is bad.
    static std::shared_ptr<NavMesh> Build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                                          const NavMeshBuildSettings& settings = {}, const std::string& label = "");

    /// Nearest point on the mesh within `maxDistance` metres horizontally (and 2 m up or down).
    bool SamplePosition(const Vec3& point, Vec3& onMesh, float maxDistance = 1.0f) const;
    /// Corners of the shortest path from `from` to `to` (both snapped onto the mesh), starting
    /// at `from`. When `to` cannot be reached the path ends at the nearest reachable point and
    /// `partial` is set. False when there is no path at all.
    bool FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners, bool* partial = nullptr) const;
    /// Number of walkable polygons.
    int PolygonCount() const;

    /// False while the library behind the meshes is still on its way (the browser fetches it
    /// beside the game); a stage waits for it before building its mesh.
    static bool LibraryReady();

    /// The mesh agents use; null when none is active.
    static std::shared_ptr<NavMesh> Active();
    /// Makes `mesh` active; agents of earlier meshes move onto it.
    static void SetActive(std::shared_ptr<NavMesh> mesh);
    /// Drops `mesh` from the active set; the mesh made active before it takes over.
    static void Deactivate(const NavMesh* mesh);

private:
    NavMesh();
    struct Impl;
    /// Built by the library behind the mesh; null with `why` set when it refuses.
    static std::shared_ptr<NavMesh> FromInput(const struct NavMeshBuildInput& in, std::string& why);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ps
