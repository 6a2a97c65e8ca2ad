// The navigation mesh on Recast and Detour, linked in.
#include "platform/nav/NavMesh.h"

#include <algorithm>
#include <cmath>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include "platform/nav/NavMeshBuild.h"

namespace ps {
namespace {

// Set on walkable polygons at build time and required by the query filter; the two must match or
// queries find nothing.
constexpr unsigned short kWalkFlag = 1;

// Owns the Recast intermediates of one build and frees them whichever way it ends.
struct BuildScratch {
    // Each pointer stays null until its stage allocates it. Recast's free functions accept null,
    // so a build may return early at any stage.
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
        // The query points into the mesh, so it goes first.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
    }
};

// Constructor and destructor are defined here because unique_ptr needs the complete Impl, which
// only this back end knows.
NavMesh::NavMesh() = default;
NavMesh::~NavMesh() = default;

// Runs Recast's stages in order, each consuming the result of the one before: voxels, compact
// field, regions, contours, polygons, detail heights. The polygons are then packed into a single
// Detour tile with a query object on top. Any failure returns null with the reason in `why`.
std::shared_ptr<NavMesh> NavMesh::FromInput(const NavMeshBuildInput& in, std::string& why) {
    auto fail = [&](const char* w) -> std::shared_ptr<NavMesh> {
        why = w;
        return nullptr;
    };
    rcConfig cfg{};
    cfg.cs = in.cs;
    cfg.ch = in.ch;
    cfg.walkableSlopeAngle = in.walkableSlopeAngle;
    cfg.walkableHeight = in.walkableHeight;
    cfg.walkableClimb = in.walkableClimb;
    cfg.walkableRadius = in.walkableRadius;
    cfg.maxEdgeLen = in.maxEdgeLen;
    cfg.maxSimplificationError = in.maxSimplificationError;
    cfg.minRegionArea = in.minRegionArea;
    cfg.mergeRegionArea = in.mergeRegionArea;
    cfg.maxVertsPerPoly = in.maxVertsPerPoly;
    cfg.detailSampleDist = in.detailSampleDist;
    cfg.detailSampleMaxError = in.detailSampleMaxError;
    rcVcopy(cfg.bmin, in.bmin);
    rcVcopy(cfg.bmax, in.bmax);
    cfg.width = in.gridWidth;
    cfg.height = in.gridHeight;
    const float* verts = in.verts.data();
    const int nv = int(in.verts.size() / 3);
    const int* tris = in.tris.data();
    const int nt = int(in.tris.size() / 3);

    // False turns off Recast's logging and timers.
    rcContext ctx(false);
    BuildScratch b;
    std::vector<unsigned char> areas(size_t(nt), 0);
    b.solid = rcAllocHeightfield();
    if (!b.solid || !rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("no height field");
    // Areas start at 0, meaning not walkable, and only triangles facing up within the slope limit
    // are marked. This is why the input's winding was evened out beforehand.
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, tris, nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nv, tris, areas.data(), nt, *b.solid, cfg.walkableClimb))
        return fail("rasterising failed");
    // This filter can make spans walkable, such as low kerbs within the climb limit. The next two
    // only take walkability away, at ledges and under low ceilings, so they come after it.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);
    b.chf = rcAllocCompactHeightfield();
    if (!b.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf))
        return fail("no compact height field");
    // Shrinks the walkable area by the agent's radius, so that path queries can treat the agent as
    // a point. It has to happen before the regions are formed from that area.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.chf)) return fail("eroding failed");
    // The region builder reads the distance field, so that is computed first. The border is 0
    // because the whole floor is one tile.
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
    // Caught here to give a clear reason before Detour is handed an empty mesh.
    if (b.pmesh->npolys == 0) return fail("nothing is walkable");
    // A polygon without a flag is rejected by the filter set up below, so this step is what makes
    // polygons usable in queries.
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
    // Detour takes these three in metres, unlike the voxel counts given to Recast above.
    params.walkableHeight = in.agentHeight;
    params.walkableRadius = in.agentRadius;
    params.walkableClimb = in.agentMaxClimb;
    rcVcopy(params.bmin, b.pmesh->bmin);
    rcVcopy(params.bmax, b.pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    // The tree speeds up the box searches behind findNearestPoly.
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) return fail("Detour refused the polygons");

    // make_shared cannot reach the private constructor, hence the plain new.
    std::shared_ptr<NavMesh> mesh(new NavMesh());
    mesh->impl_ = std::make_unique<Impl>();
    Impl& m = *mesh->impl_;
    m.nav = dtAllocNavMesh();
    // Once init succeeds, the flag makes the mesh own `data` and free it with the tile. If no mesh
    // could be allocated, nothing takes it over and it is freed here.
    if (!m.nav || dtStatusFailed(m.nav->init(data, dataSize, DT_TILE_FREE_DATA))) {
        if (!m.nav) dtFree(data);
        return fail("Detour could not load the polygons");
    }
    m.query = dtAllocNavMeshQuery();
    // 2048 is the limit on search nodes; a search that runs out of them yields only a partial
    // path.
    if (!m.query || dtStatusFailed(m.query->init(m.nav, 2048))) return fail("no query");
    m.filter.setIncludeFlags(kWalkFlag);
    m.filter.setExcludeFlags(0);
    m.polygons = b.pmesh->npolys;
    return mesh;
}

bool NavMesh::LibraryReady() { return true; }  // linked in

int NavMesh::PolygonCount() const { return impl_->polygons; }

bool NavMesh::SamplePosition(const Vec3& point, Vec3& onMesh, float maxDistance) const {
    if (!IsFinite(point) || !(maxDistance >= 0)) return false;
    // Half extents, so the box reaches 2 m up and 2 m down.
    const float ext[3] = {maxDistance, 2.0f, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success with a zero reference when the box holds no polygon, so both are
    // tested.
    if (dtStatusFailed(impl_->query->findNearestPoly(&point.x, ext, &impl_->filter, &ref, nearest)) || !ref) return false;
    // The search area is a box but the limit is a circle: with a maxDistance of 1, a point 0.9 m
    // off in both x and z lies about 1.27 m away and is rejected. onMesh is written only on
    // success.
    return AcceptNearest(point, nearest, maxDistance, onMesh);
}

bool NavMesh::FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners, bool* partial) const {
    // Cleared before any test, so every failure leaves the list empty; NavAgent relies on this to
    // tell a failed plan from an arrival.
    corners.clear();
    if (partial) *partial = false;
    if (!IsFinite(from) || !IsFinite(to)) return false;
    dtNavMeshQuery& q = *impl_->query;
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (dtStatusFailed(q.findNearestPoly(&from.x, kNavPathExtents, &impl_->filter, &startRef, start)) || !startRef) return false;
    if (dtStatusFailed(q.findNearestPoly(&to.x, kNavPathExtents, &impl_->filter, &endRef, end)) || !endRef) return false;
    dtPolyRef polys[kNavMaxPathPolys];
    int npolys = 0;
    const dtStatus st = q.findPath(startRef, endRef, start, end, &impl_->filter, polys, &npolys, kNavMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    // The search ended elsewhere than the target's polygon. The end is pulled onto the last
    // polygon reached, because the straight path must finish inside the polygons found.
    if (polys[npolys - 1] != endRef) {
        if (partial) *partial = true;
        float closest[3];
        if (dtStatusSucceed(q.closestPointOnPoly(polys[npolys - 1], end, closest, nullptr))) dtVcopy(end, closest);
    }
    float straight[kNavMaxCorners * 3];
    int n = 0;
    // Pulls the polygon chain taut into corners, the first being the snapped start. At most
    // kNavMaxCorners are returned, so a path with more turns ends early.
    if (dtStatusFailed(q.findStraightPath(start, end, polys, npolys, straight, nullptr, nullptr, &n, kNavMaxCorners)) || n == 0)
        return false;
    for (int i = 0; i < n; ++i) corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
    return true;
}

}  // namespace ps
