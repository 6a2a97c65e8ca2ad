#include "platform/nav/NavMesh.h"

#include <algorithm>
#include <cmath>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace ps {
namespace {

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxPathPolys = 256;
constexpr int kMaxCorners = 64;
const float kPathExtents[3] = {2.0f, 4.0f, 2.0f};

std::vector<std::shared_ptr<NavMesh>>& ActiveStack() {
    static auto* v = new std::vector<std::shared_ptr<NavMesh>>;  // outlives static teardown
    return *v;
}

void HookReset() {
    static long long hookedAt = -1;
    if (!Engine::NeedsHook(hookedAt)) return;
    Engine::AddResetListener("navmesh", [] { ActiveStack().clear(); });
}

// Owns the Recast intermediates of one build and frees them whichever way it ends.
struct BuildScratch {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~BuildScratch() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

}  // namespace

struct NavMesh::Impl {
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    int polygons = 0;
    ~Impl() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
    }
};

NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {}
NavMesh::~NavMesh() = default;

std::shared_ptr<NavMesh> NavMesh::Build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                                        const NavMeshBuildSettings& s, const std::string& label) {
    const std::string who = label.empty() ? std::string("navigation mesh") : "navigation mesh of '" + label + "'";
    auto fail = [&](const std::string& why) -> std::shared_ptr<NavMesh> {
        Log::Write("NavMesh: " + who + " not built: " + why);
        return nullptr;
    };
    if (vertices.empty() || indices.size() < 3 || indices.size() % 3 != 0) return fail("no triangles");
    if (!(s.cellSize > 0) || !(s.cellHeight > 0) || !(s.agentHeight > 0) || !(s.agentRadius >= 0) || !(s.agentMaxClimb >= 0) ||
        !(s.maxSlopeDegrees > 0 && s.maxSlopeDegrees < 90))
        return fail("bad settings");
    std::vector<float> verts;
    verts.reserve(vertices.size() * 3);
    for (const Vec3& v : vertices) {
        if (!IsFinite(v)) return fail("a vertex is not finite");
        verts.insert(verts.end(), {v.x, v.y, v.z});
    }
    const int nv = int(vertices.size());
    const int nt = int(indices.size() / 3);
    // Floors count whichever way their triangles wind: turn each to face up.
    std::vector<int> tris(indices.size());
    for (int t = 0; t < nt; ++t) {
        const uint32_t a = indices[size_t(t) * 3], b = indices[size_t(t) * 3 + 1], c = indices[size_t(t) * 3 + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) return fail("an index is out of range");
        const Vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        const bool up = n.y >= 0.0f;
        tris[size_t(t) * 3] = int(a);
        tris[size_t(t) * 3 + 1] = int(up ? b : c);
        tris[size_t(t) * 3 + 2] = int(up ? c : b);
    }

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlopeDegrees;
    cfg.walkableHeight = int(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / s.cellHeight));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / s.cellSize));
    cfg.maxEdgeLen = int(12.0f / s.cellSize);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = s.cellSize * 6.0f;
    cfg.detailSampleMaxError = s.cellHeight;
    rcCalcBounds(verts.data(), nv, cfg.bmin, cfg.bmax);
    // Room above the floor for the clearance test.
    cfg.bmin[1] -= s.cellHeight;
    cfg.bmax[1] += s.agentHeight + s.cellHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    if (cfg.width <= 0 || cfg.height <= 0 || double(cfg.width) * cfg.height > 4.0e7) return fail("the floor is empty or too large");

    rcContext ctx(false);
    BuildScratch b;
    std::vector<unsigned char> areas(size_t(nt), 0);
    b.solid = rcAllocHeightfield();
    if (!b.solid || !rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("no height field");
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *b.solid, cfg.walkableClimb))
        return fail("rasterising failed");
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);
    b.chf = rcAllocCompactHeightfield();
    if (!b.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf))
        return fail("no compact height field");
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.chf)) return fail("eroding failed");
    if (!rcBuildDistanceField(&ctx, *b.chf) || !rcBuildRegions(&ctx, *b.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("no regions");
    b.cset = rcAllocContourSet();
    if (!b.cset || !rcBuildContours(&ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.cset))
        return fail("no contours");
    b.pmesh = rcAllocPolyMesh();
    if (!b.pmesh || !rcBuildPolyMesh(&ctx, *b.cset, cfg.maxVertsPerPoly, *b.pmesh)) return fail("no polygons");
    b.dmesh = rcAllocPolyMeshDetail();
    if (!b.dmesh || !rcBuildPolyMeshDetail(&ctx, *b.pmesh, *b.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.dmesh))
        return fail("no detail mesh");
    if (b.pmesh->npolys == 0) return fail("nothing is walkable");
    for (int i = 0; i < b.pmesh->npolys; ++i)
        b.pmesh->flags[i] = b.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    dtNavMeshCreateParams params{};
    params.verts = b.pmesh->verts;
    params.vertCount = b.pmesh->nverts;
    params.polys = b.pmesh->polys;
    params.polyAreas = b.pmesh->areas;
    params.polyFlags = b.pmesh->flags;
    params.polyCount = b.pmesh->npolys;
    params.nvp = b.pmesh->nvp;
    params.detailMeshes = b.dmesh->meshes;
    params.detailVerts = b.dmesh->verts;
    params.detailVertsCount = b.dmesh->nverts;
    params.detailTris = b.dmesh->tris;
    params.detailTriCount = b.dmesh->ntris;
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, b.pmesh->bmin);
    rcVcopy(params.bmax, b.pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) return fail("Detour refused the polygons");

    std::shared_ptr<NavMesh> mesh(new NavMesh());
    Impl& m = *mesh->impl_;
    m.nav = dtAllocNavMesh();
    if (!m.nav || dtStatusFailed(m.nav->init(data, dataSize, DT_TILE_FREE_DATA))) {
        if (!m.nav) dtFree(data);
        return fail("Detour could not load the polygons");
    }
    m.query = dtAllocNavMeshQuery();
    if (!m.query || dtStatusFailed(m.query->init(m.nav, 2048))) return fail("no query");
    m.filter.setIncludeFlags(kWalkFlag);
    m.filter.setExcludeFlags(0);
    m.polygons = b.pmesh->npolys;
    return mesh;
}

int NavMesh::PolygonCount() const { return impl_->polygons; }

bool NavMesh::SamplePosition(const Vec3& point, Vec3& onMesh, float maxDistance) const {
    if (!IsFinite(point) || !(maxDistance >= 0)) return false;
    const float ext[3] = {maxDistance, 2.0f, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(impl_->query->findNearestPoly(&point.x, ext, &impl_->filter, &ref, nearest)) || !ref) return false;
    const Vec3 p(nearest[0], nearest[1], nearest[2]);
    const float dx = p.x - point.x, dz = p.z - point.z;
    if (dx * dx + dz * dz > maxDistance * maxDistance + 1e-6f) return false;
    onMesh = p;
    return true;
}

bool NavMesh::FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners, bool* partial) const {
    corners.clear();
    if (partial) *partial = false;
    if (!IsFinite(from) || !IsFinite(to)) return false;
    dtNavMeshQuery& q = *impl_->query;
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (dtStatusFailed(q.findNearestPoly(&from.x, kPathExtents, &impl_->filter, &startRef, start)) || !startRef) return false;
    if (dtStatusFailed(q.findNearestPoly(&to.x, kPathExtents, &impl_->filter, &endRef, end)) || !endRef) return false;
    dtPolyRef polys[kMaxPathPolys];
    int npolys = 0;
    const dtStatus st = q.findPath(startRef, endRef, start, end, &impl_->filter, polys, &npolys, kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    if (polys[npolys - 1] != endRef) {
        if (partial) *partial = true;
        float closest[3];
        if (dtStatusSucceed(q.closestPointOnPoly(polys[npolys - 1], end, closest, nullptr))) dtVcopy(end, closest);
    }
    float straight[kMaxCorners * 3];
    int n = 0;
    if (dtStatusFailed(q.findStraightPath(start, end, polys, npolys, straight, nullptr, nullptr, &n, kMaxCorners)) || n == 0)
        return false;
    for (int i = 0; i < n; ++i) corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    return true;
}

std::shared_ptr<NavMesh> NavMesh::Active() {
    auto& v = ActiveStack();
    return v.empty() ? nullptr : v.back();
}

void NavMesh::SetActive(std::shared_ptr<NavMesh> mesh) {
    HookReset();
    if (!mesh) return;
    Deactivate(mesh.get());
    ActiveStack().push_back(std::move(mesh));
}

void NavMesh::Deactivate(const NavMesh* mesh) {
    auto& v = ActiveStack();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& m) { return m.get() == mesh; }), v.end());
}

}  // namespace ps
