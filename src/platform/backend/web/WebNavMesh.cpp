// The navigation mesh in the browser: Recast and Detour from the page's navigation library
// (web/nav.js), reached through a handful of calls. Paths are asked for once per destination,
// so crossing into JavaScript costs nothing per frame; agents still step in C++.
#include <emscripten/emscripten.h>

#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshBuild.h"

// The settings travel as one float array, in this order (web/nav.js reads it the same way).
EM_JS(int, ps_nav_build, (const float* verts, int nverts, const int* tris, int ntris, const float* cfg, int* polygons,
                          char* why, int whyLen), {
    const nav = Module.pinsmithNav;
    let r;
    if (!nav) {
        r = {id : -1, error : "the navigation library did not load"};
    } else {
        // C++ pointers arrive as byte addresses, and the shift by 2 turns them into indices of
        // 4-byte elements: address 4096 is element 1024. The slices are copies, so the library
        // works on arrays that do not alias the game's memory.
        r = nav.build(HEAPF32.slice(verts >> 2, (verts >> 2) + nverts * 3), HEAP32.slice(tris >> 2, (tris >> 2) + ntris * 3),
                      Array.from(HEAPF32.subarray(cfg >> 2, (cfg >> 2) + 22)));
    }
    HEAP32[polygons >> 2] = r.polygons || 0;
    if (r.id < 0) stringToUTF8(String(r.error || "the library refused"), why, whyLen);
    return r.id;
});

// Settled either way: a library that failed to load leaves each build to say so.
EM_JS(int, ps_nav_ready, (), { return Module.pinsmithNavSettled ? 1 : 0; });

// The id must be one that ps_nav_build returned; without the library there is nothing to free and
// the call does nothing.
EM_JS(void, ps_nav_free, (int id), {
    if (Module.pinsmithNav) Module.pinsmithNav.free(id);
});

// Returns 0 and leaves `out` untouched when there is no library or no point was found. Otherwise
// the point's coordinates are copied to `out`, where the caller keeps room for three floats.
EM_JS(int, ps_nav_nearest, (int id, const float* point, const float* extents, float* out), {
    const p = Module.pinsmithNav && Module.pinsmithNav.nearest(id, Array.from(HEAPF32.subarray(point >> 2, (point >> 2) + 3)),
                                                              Array.from(HEAPF32.subarray(extents >> 2, (extents >> 2) + 3)));
    if (!p) return 0;
    HEAPF32.set(p, out >> 2);
    return 1;
});

// Returns -1 when there is no library or it gives no result, otherwise the number of corners
// written, which can be 0. Corners are flat x, y, z triples cut to the caller's room: 12 floats
// with maxCorners 3 give n = 3, and 9 floats are copied.
EM_JS(int, ps_nav_path, (int id, const float* from, const float* to, const float* extents, int maxPolys, float* out,
                         int maxCorners, int* partial), {
    const r = Module.pinsmithNav && Module.pinsmithNav.path(id, Array.from(HEAPF32.subarray(from >> 2, (from >> 2) + 3)),
                                                           Array.from(HEAPF32.subarray(to >> 2, (to >> 2) + 3)),
                                                           Array.from(HEAPF32.subarray(extents >> 2, (extents >> 2) + 3)),
                                                           maxPolys, maxCorners);
    if (!r) return -1;
    HEAP32[partial >> 2] = r.partial ? 1 : 0;
    const n = Math.min(r.corners.length / 3, maxCorners);
    HEAPF32.set(r.corners.slice(0, n * 3), out >> 2);
    return n;
});

namespace ps {

// Owns one mesh inside the JavaScript library, known here only by its id. Copying an Impl would
// free the same id twice.
struct NavMesh::Impl {
    int id = -1;
    int polygons = 0;
    ~Impl() {
        // Ids from 0 up are real meshes; an Impl that was never given one still holds -1 and frees
        // nothing.
        if (id >= 0) ps_nav_free(id);
    }
};

NavMesh::NavMesh() = default;
// Defaulted here, where Impl is complete, so that destroying impl_ can run the destructor that
// frees the library's mesh.
NavMesh::~NavMesh() = default;

// Builds the mesh in the library and wraps its id. On failure it returns null with the reason in
// `why`; on success `why` is left as it was.
std::shared_ptr<NavMesh> NavMesh::FromInput(const NavMeshBuildInput& in, std::string& why) {
    // The order is the contract with the page's script, and the count of 22 is repeated in
    // ps_nav_build: a new setting must change both. Integers become floats, the bounds take places
    // 13 to 18, and the agent's sizes come last.
    const float cfg[22] = {in.cs,
                           in.ch,
                           in.walkableSlopeAngle,
                           float(in.walkableHeight),
                           float(in.walkableClimb),
                           float(in.walkableRadius),
                           float(in.maxEdgeLen),
                           in.maxSimplificationError,
                           float(in.minRegionArea),
                           float(in.mergeRegionArea),
                           float(in.maxVertsPerPoly),
                           in.detailSampleDist,
                           in.detailSampleMaxError,
                           in.bmin[0],
                           in.bmin[1],
                           in.bmin[2],
                           in.bmax[0],
                           in.bmax[1],
                           in.bmax[2],
                           in.agentHeight,
                           in.agentRadius,
                           in.agentMaxClimb};
    int polygons = 0;
    // A longer reason is cut to fit, since stringToUTF8 is given the buffer's size and counts the
    // closing zero in it.
    char reason[200] = {0};
    // The script wants counts of vertices and triangles, not of array elements: 12 floats are 4
    // vertices.
    const int id = ps_nav_build(in.verts.data(), int(in.verts.size() / 3), in.tris.data(), int(in.tris.size() / 3), cfg,
                                &polygons, reason, int(sizeof reason));
    if (id < 0) {
        why = reason;
        return nullptr;
    }
    std::shared_ptr<NavMesh> mesh(new NavMesh());
    mesh->impl_ = std::make_unique<Impl>();
    mesh->impl_->id = id;
    mesh->impl_->polygons = polygons;
    return mesh;
}

// True also after the library failed to load, so that nobody waits for it forever; FromInput then
// reports the failure.
bool NavMesh::LibraryReady() { return ps_nav_ready() != 0; }

int NavMesh::PolygonCount() const { return impl_->polygons; }

bool NavMesh::SamplePosition(const Vec3& point, Vec3& onMesh, float maxDistance) const {
    // Written as a negated comparison so that a NaN distance is refused along with negative ones.
    if (!IsFinite(point) || !(maxDistance >= 0)) return false;
    // The search reaches maxDistance along x and z but a fixed 2 along y. What it finds is only a
    // candidate: AcceptNearest, given the same distance, decides the result and fills onMesh.
    const float ext[3] = {maxDistance, 2.0f, maxDistance};
    float nearest[3];
    // Passing &point.x relies on Vec3 holding x, y and z as three adjacent floats.
    if (!ps_nav_nearest(impl_->id, &point.x, ext, nearest)) return false;
    return AcceptNearest(point, nearest, maxDistance, onMesh);
}

// On failure `corners` is left empty and `partial` false, whatever they held before. `partial` may
// be null.
bool NavMesh::FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners, bool* partial) const {
    corners.clear();
    if (partial) *partial = false;
    if (!IsFinite(from) || !IsFinite(to)) return false;
    // Sized by the same kNavMaxCorners that is passed as the script's limit, so the copy back
    // cannot run past the end.
    float out[kNavMaxCorners * 3];
    int isPartial = 0;
    const int n = ps_nav_path(impl_->id, &from.x, &to.x, kNavPathExtents, kNavMaxPathPolys, out, kNavMaxCorners, &isPartial);
    // Covers both the script's -1 (no result) and a path without corners.
    if (n <= 0) return false;
    if (partial) *partial = isPartial != 0;
    for (int i = 0; i < n; ++i) corners.emplace_back(out[i * 3], out[i * 3 + 1], out[i * 3 + 2]);
    return true;
}

}  // namespace ps
