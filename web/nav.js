// The browser build's navigation: Recast and Detour from npm's @recast-navigation packages,
// behind the few calls the game's navigation mesh makes (src/platform/backend/web/WebNavMesh.cpp).
import { init, NavMeshQuery } from '@recast-navigation/core';
import { generateSoloNavMesh } from '@recast-navigation/generators';

const meshes = new Map();
let nextId = 1;

const xyz = (a) => ({ x: a[0], y: a[1], z: a[2] });

export async function loadNavigation() {
  await init();
  return {
    // cfg: the float array WebNavMesh.cpp packs, in its order.
    build(positions, indices, cfg) {
      const [cs, ch, slope, walkableHeight, walkableClimb, walkableRadius, maxEdgeLen, maxSimplificationError,
        minRegionArea, mergeRegionArea, maxVertsPerPoly, detailSampleDist, detailSampleMaxError,
        x0, y0, z0, x1, y1, z1] = cfg;
      const r = generateSoloNavMesh(positions, indices, {
        cs, ch, walkableSlopeAngle: slope, walkableHeight, walkableClimb, walkableRadius, maxEdgeLen,
        maxSimplificationError, maxVertsPerPoly,
        // the generator squares region sizes and counts sample distances in cells;
        // the game gives areas and metres
        minRegionArea: Math.sqrt(minRegionArea), mergeRegionArea: Math.sqrt(mergeRegionArea),
        detailSampleDist: detailSampleDist / cs, detailSampleMaxError: detailSampleMaxError / ch,
        borderSize: 0, buildBvTree: true, bounds: [[x0, y0, z0], [x1, y1, z1]],
      });
      if (!r.success || !r.navMesh) return { id: -1, error: r.error || 'the library refused' };
      let polygons = 0;
      const tile = r.navMesh.getTile(0);
      if (tile && tile.header()) polygons = tile.header().polyCount();
      if (polygons === 0) {
        r.navMesh.destroy();
        return { id: -1, error: 'nothing is walkable' };
      }
      const query = new NavMeshQuery(r.navMesh, { maxNodes: 2048 });
      const id = nextId++;
      meshes.set(id, { navMesh: r.navMesh, query });
      return { id, polygons };
    },
    free(id) {
      const m = meshes.get(id);
      if (!m) return;
      m.query.destroy();
      m.navMesh.destroy();
      meshes.delete(id);
    },
    nearest(id, point, extents) {
      const m = meshes.get(id);
      if (!m) return null;
      const r = m.query.findNearestPoly(xyz(point), { halfExtents: xyz(extents) });
      if (!r.success || !r.nearestRef) return null;
      return [r.nearestPoint.x, r.nearestPoint.y, r.nearestPoint.z];
    },
    // Corners of the shortest path, x y z each; partial when `to` is out of reach.
    path(id, from, to, extents, maxPolys, maxCorners) {
      const m = meshes.get(id);
      if (!m) return null;
      const q = m.query;
      const halfExtents = xyz(extents);
      const a = q.findNearestPoly(xyz(from), { halfExtents });
      const b = q.findNearestPoly(xyz(to), { halfExtents });
      if (!a.success || !a.nearestRef || !b.success || !b.nearestRef) return null;
      const found = q.findPath(a.nearestRef, b.nearestRef, a.nearestPoint, b.nearestPoint, { maxPathPolys: maxPolys });
      const n = found.polys ? found.polys.size : 0;
      if (!found.success || n === 0) {
        if (found.polys) found.polys.destroy();
        return null;
      }
      let end = b.nearestPoint;
      let partial = false;
      if (found.polys.get(n - 1) !== b.nearestRef) {
        partial = true;
        const c = q.closestPointOnPoly(found.polys.get(n - 1), end);
        if (c.success) end = c.closestPoint;
      }
      const s = q.findStraightPath(a.nearestPoint, end, found.polys, { maxStraightPathPoints: maxCorners });
      found.polys.destroy();
      let corners = null;
      if (s.success && s.straightPathCount > 0) {
        corners = Array.from(s.straightPath.getHeapView().slice(0, s.straightPathCount * 3));
      }
      s.straightPath.destroy();
      s.straightPathFlags.destroy();
      s.straightPathRefs.destroy();
      return corners ? { corners, partial } : null;
    },
  };
}
