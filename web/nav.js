// The browser build's navigation: Recast and Detour from npm's @recast-navigation packages,
// behind the few calls the game's navigation mesh makes (src/platform/backend/web/WebNavMesh.cpp).
//
// The browser compiles a WebAssembly function the first time it runs, on the thread that runs
// it, and the first walkway built ran almost all of the library for the first time: some 60 ms
// of the page's main thread in one frame of the stage's set-up, against 5 ms for the same build
// once compiled. So a worker builds a small walkway with the same compiled library first; the
// compiled code is shared, and the game's own build finds it ready. The library's three modules
// are fetched once and run from blob addresses on both sides (their imports pointed at each
// other's), so the worker costs no second download.

import { compile, fetchOk, sourceWorker } from './warm.js';

// Module addresses for the three, each importing the others at theirs. The loader's script is
// the largest and imports nothing: it stays a blob and never becomes a string here.
function linkModules(wasmScript, coreText, generatorsText) {
  const url = (part) => URL.createObjectURL(new Blob([part], { type: 'text/javascript' }));
  const wasm = url(wasmScript);
  const core = url(coreText.replaceAll("'@recast-navigation/wasm'", JSON.stringify(wasm)));
  const generators = url(generatorsText.replaceAll("'@recast-navigation/core'", JSON.stringify(core)));
  return { wasm, core, generators };
}

const importAll = (urls) => Promise.all([import(urls.core), import(urls.generators), import(urls.wasm)]);

// The library's start on the compiled module it is given.
function instantiateWith(Recast, module) {
  return () => Recast({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
  });
}

// Runs in the worker: the game's calls on a floor with a box on it, so every function the
// game's walkway needs has been compiled once.
async function warmUpLibrary({ urls, module }) {
  const [core, generators, wasm] = await importAll(urls);
  await core.init(instantiateWith(wasm.default, module));
  const nav = makeNavigation(core, generators);
  const positions = [-5, 0, -5, 5, 0, -5, 5, 0, 5, -5, 0, 5, -1, 0, -1, 1, 0, -1, 1, 1, -1, -1, 1, -1];
  const indices = [0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6];
  // In WebNavMesh.cpp's order and units, with settings like the game's.
  const cfg = [0.1, 0.05, 45, 10, 2, 2, 40, 1.3, 64, 400, 6, 0.6, 0.05, -5, 0, -5, 5, 1, 5, 1, 0.2, 0.1];
  const built = nav.build(positions, indices, cfg);
  if (built.id < 0) throw new Error(built.error);
  const extents = [1, 1, 1];
  nav.nearest(built.id, [-4, 0, -4], extents);
  nav.path(built.id, [-4, 0, -4], [4, 0, 4], extents, 64, 16);
  nav.path(built.id, [-4, 0, -4], [0, 0, 0], extents, 64, 16);  // into the box: a partial path
  nav.free(built.id);
}

// Settles when the worker is done (or could not run: the game builds its walkway either way).
function warmUpInWorker(urls, module) {
  return new Promise((resolve) => {
    const source = `const importAll = ${importAll};\n${instantiateWith}\n${makeNavigation}\n` +
      `const warmUp = ${warmUpLibrary};\n` +
      'onmessage = (e) => warmUp(e.data).then(() => postMessage(""), (err) => postMessage(String(err)));';
    sourceWorker(source, { urls, module }, ({ message, error }) => {
      const why = error || message;
      if (why) console.warn('Navigation library: the warm-up did not run:', why);
      resolve(!why);
    }, { type: 'module' });
  });
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// The library started on this page; `warm` settles once the worker has run it.
async function startLibrary() {
  const at = (name) => new URL(`nav/${name}`, document.baseURI).href;
  const [module, wasmScript, coreText, generatorsText] = await Promise.all([
    compile(at('recast-navigation.wasm.wasm')),
    fetchOk(at('recast-navigation.wasm.js')).then((r) => r.blob()),
    fetchOk(at('core.mjs')).then((r) => r.text()),
    fetchOk(at('generators.mjs')).then((r) => r.text()),
  ]);
  // Linking, starting the worker, running the modules and starting the library each in a task
  // of its own: in one go they were one of the page's long tasks, and only a stage's set-up
  // waits for them.
  const urls = linkModules(wasmScript, coreText, generatorsText);
  await nextTask();
  const warm = warmUpInWorker(urls, module);
  await nextTask();
  const [core, generators, wasm] = await importAll(urls);
  await nextTask();
  await core.init(instantiateWith(wasm.default, module));
  return { core, generators, warm };
}

export async function loadNavigation() {
  const { core, generators, warm } = await startLibrary();
  return { warm, ...makeNavigation(core, generators) };
}

// The calls WebNavMesh.cpp makes, on a started library. Also run in the worker, from its
// source text: it uses nothing outside itself.
function makeNavigation({ NavMeshQuery }, { generateSoloNavMesh }) {
  const meshes = new Map();
  let nextId = 1;
  const xyz = (a) => ({ x: a[0], y: a[1], z: a[2] });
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
