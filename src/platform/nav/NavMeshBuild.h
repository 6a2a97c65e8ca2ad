// What both navigation back ends (Recast/Detour linked in, or the browser's navigation
// library) are handed to build a mesh: checked, up-facing triangles and Recast's voxel
// settings. Internal to platform/nav.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/nav/NavMesh.h"

namespace ps {

struct NavMeshBuildInput {
    std::vector<float> verts;  ///< x, y, z per vertex
    std::vector<int> tris;     ///< three indices per triangle, each winding to face up
    float bmin[3] = {0, 0, 0}, bmax[3] = {0, 0, 0};
    int gridWidth = 0, gridHeight = 0;
    // Recast's settings, in voxels where Recast counts voxels.
    float cs = 0, ch = 0, walkableSlopeAngle = 0;
    int walkableHeight = 0, walkableClimb = 0, walkableRadius = 0, maxEdgeLen = 0;
    float maxSimplificationError = 1.3f;
    int minRegionArea = 8 * 8, mergeRegionArea = 20 * 20, maxVertsPerPoly = 6;
    float detailSampleDist = 0, detailSampleMaxError = 0;
    // Detour's, in metres.
    float agentHeight = 0, agentRadius = 0, agentMaxClimb = 0;
};

/// Checks the triangles and settings; empty on success, else why no mesh can be built.
std::string PrepareNavMeshBuild(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                                const NavMeshBuildSettings& settings, NavMeshBuildInput& out);

/// SamplePosition's answer: `nearest` when it lies within `maxDistance` of `point` horizontally.
inline bool AcceptNearest(const Vec3& point, const float nearest[3], float maxDistance, Vec3& onMesh) {
    const Vec3 p(nearest[0], nearest[1], nearest[2]);
    const float dx = p.x - point.x, dz = p.z - point.z;
    if (dx * dx + dz * dz > maxDistance * maxDistance + 1e-6f) return false;
    onMesh = p;
    return true;
}

/// Search box of the path query's end snapping, metres.
inline constexpr float kNavPathExtents[3] = {2.0f, 4.0f, 2.0f};
inline constexpr int kNavMaxPathPolys = 256;
inline constexpr int kNavMaxCorners = 64;

}  // namespace ps
