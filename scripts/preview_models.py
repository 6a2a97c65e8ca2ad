#!/usr/bin/env python3
"""Renders the generated glTF models to PNG sheets for a quick look.

Reads assets/Models/*.gltf the way an engine would (accessors, node tree,
skin, clips), poses each model at a few clip times and draws flat-shaded
views with a z-buffer. Python standard library only.

Usage: scripts/preview_models.py [models folder] [output folder]
       (defaults: assets/Models and /tmp)
Writes <out>/preview_lineup.png, <out>/preview_<Model>.png and
<out>/preview_Hand.png. The images are for checking by eye; keep them out of git.
"""
import base64
import json
import math
import os
import struct
import sys
import zlib

# ----------------------------------------------------------------------------
# glTF reading


class Gltf:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.doc = json.load(f)
        base = os.path.dirname(path)
        self.buffers = []
        for b in self.doc["buffers"]:
            uri = b["uri"]
            if uri.startswith("data:"):
                self.buffers.append(base64.b64decode(uri.split(",", 1)[1]))
            else:
                with open(os.path.join(base, uri), "rb") as f:
                    self.buffers.append(f.read())
        self.nodes = self.doc["nodes"]
        self.parent = {}
        for i, n in enumerate(self.nodes):
            for c in n.get("children", []):
                self.parent[c] = i

    def accessor(self, index):
        acc = self.doc["accessors"][index]
        view = self.doc["bufferViews"][acc["bufferView"]]
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[acc["type"]]
        fmt, size = {5126: ("f", 4), 5123: ("H", 2), 5121: ("B", 1), 5125: ("I", 4)}[
            acc["componentType"]]
        stride = view.get("byteStride", width * size)
        data = self.buffers[view["buffer"]]
        start = view.get("byteOffset", 0) + acc.get("byteOffset", 0)
        out = []
        for i in range(acc["count"]):
            vals = struct.unpack_from("<%d%s" % (width, fmt), data, start + i * stride)
            out.append(vals if width > 1 else vals[0])
        return out

    def clip(self, name):
        for a in self.doc.get("animations", []):
            if a["name"] == name:
                return a
        raise KeyError(name)


def quat_to_mat(q):
    x, y, z, w = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0],
            [0, 0, 0, 1]]


def trs(t, r, s):
    m = quat_to_mat(r)
    for i in range(3):
        for j in range(3):
            m[i][j] *= s[j]
        m[i][3] = t[i]
    return m


def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def mat_from_gltf(cols):
    return [[cols[c * 4 + r] for c in range(4)] for r in range(4)]


def xform(m, v, w=1.0):
    return tuple(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] * w for i in range(3))


def slerp(a, b, t):
    d = sum(a[i] * b[i] for i in range(4))
    if d < 0:
        b, d = tuple(-c for c in b), -d
    if d > 0.9995:
        q = tuple(a[i] + (b[i] - a[i]) * t for i in range(4))
    else:
        th = math.acos(d)
        s0, s1 = math.sin((1 - t) * th) / math.sin(th), math.sin(t * th) / math.sin(th)
        q = tuple(a[i] * s0 + b[i] * s1 for i in range(4))
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def sample(g, clip, t):
    """Local TRS overrides {node: {path: value}} of a clip at time t."""
    out = {}
    if clip is None:
        return out
    for ch in clip["channels"]:
        smp = clip["samplers"][ch["sampler"]]
        times = g.accessor(smp["input"])
        vals = g.accessor(smp["output"])
        if t <= times[0]:
            v = vals[0]
        elif t >= times[-1]:
            v = vals[-1]
        else:
            k = 0
            while times[k + 1] < t:
                k += 1
            u = (t - times[k]) / (times[k + 1] - times[k])
            if ch["target"]["path"] == "rotation":
                v = slerp(vals[k], vals[k + 1], u)
            else:
                v = tuple(vals[k][i] + (vals[k + 1][i] - vals[k][i]) * u for i in range(len(vals[k])))
        out.setdefault(ch["target"]["node"], {})[ch["target"]["path"]] = v
    return out


def world_matrices(g, overrides, extra_scale=None):
    mats = {}

    def get(i):
        if i in mats:
            return mats[i]
        n = g.nodes[i]
        o = overrides.get(i, {})
        s = o.get("scale", n.get("scale", (1, 1, 1)))
        if extra_scale and n.get("name") in extra_scale:
            s = extra_scale[n["name"]]
        local = trs(o.get("translation", n.get("translation", (0, 0, 0))),
                    o.get("rotation", n.get("rotation", (0, 0, 0, 1))), s)
        m = mat_mul(get(g.parent[i]), local) if i in g.parent else local
        mats[i] = m
        return m
    for i in range(len(g.nodes)):
        get(i)
    return mats


def posed_triangles(g, clip_name=None, t=0.0, extra_scale=None):
    """World-space triangles (three points and a colour) of every mesh node."""
    clip = g.clip(clip_name) if clip_name else None
    mats = world_matrices(g, sample(g, clip, t), extra_scale)
    tris = []
    for i, n in enumerate(g.nodes):
        if "mesh" not in n:
            continue
        for prim in g.doc["meshes"][n["mesh"]]["primitives"]:
            a = prim["attributes"]
            pos = g.accessor(a["POSITION"])
            col = g.accessor(a["COLOR_0"]) if "COLOR_0" in a else [(0.8, 0.8, 0.8, 1)] * len(pos)
            if "skin" in n:
                skin = g.doc["skins"][n["skin"]]
                ibm = [mat_from_gltf(m) for m in g.accessor(skin["inverseBindMatrices"])]
                jm = [mat_mul(mats[j], ibm[k]) for k, j in enumerate(skin["joints"])]
                joints, weights = g.accessor(a["JOINTS_0"]), g.accessor(a["WEIGHTS_0"])
                world = []
                for v, js, ws in zip(pos, joints, weights):
                    acc = [0.0, 0.0, 0.0]
                    for jj, ww in zip(js, ws):
                        if ww > 0:
                            p = xform(jm[jj], v)
                            acc = [acc[c] + p[c] * ww for c in range(3)]
                    world.append(tuple(acc))
            else:
                world = [xform(mats[i], v) for v in pos]
            idx = g.accessor(prim["indices"])
            for k in range(0, len(idx), 3):
                ia, ib, ic = idx[k], idx[k + 1], idx[k + 2]
                c = tuple((col[ia][j] + col[ib][j] + col[ic][j]) / 3 for j in range(3))
                tris.append((world[ia], world[ib], world[ic], c))
    return tris


# ----------------------------------------------------------------------------
# Rasteriser


class Canvas:
    def __init__(self, w, h, bg=(0.93, 0.95, 0.97)):
        self.w, self.h = w, h
        self.rgb = bytearray(bytes(int(c * 255) for c in bg) * (w * h))
        self.z = [float("inf")] * (w * h)

    def draw(self, tris, view, ox, oy, scale):
        """view: (right, up, forward) unit vectors; (ox, oy) pixel of the world origin."""
        right, up, fwd = view
        # Light from over the viewer's left shoulder.
        light = tuple(0.7 * fwd[i] - 0.6 * up[i] + 0.4 * right[i] for i in range(3))
        ln = math.sqrt(sum(c * c for c in light))
        light = tuple(c / ln for c in light)
        for a, b, c, col in tris:
            pts = []
            for p in (a, b, c):
                sx = ox + scale * (p[0] * right[0] + p[1] * right[1] + p[2] * right[2])
                sy = oy - scale * (p[0] * up[0] + p[1] * up[1] + p[2] * up[2])
                sz = p[0] * fwd[0] + p[1] * fwd[1] + p[2] * fwd[2]
                pts.append((sx, sy, sz))
            e1 = [b[i] - a[i] for i in range(3)]
            e2 = [c[i] - a[i] for i in range(3)]
            n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                 e1[0] * e2[1] - e1[1] * e2[0])
            nl = math.sqrt(sum(x * x for x in n))
            if nl < 1e-12:
                continue
            n = tuple(x / nl for x in n)
            facing = sum(n[i] * fwd[i] for i in range(3))
            if facing > 0:  # back face: seen from behind
                continue
            lam = max(0.0, -sum(n[i] * light[i] for i in range(3)))
            shade = 0.55 + 0.45 * lam
            rgb = bytes(min(255, int(255 * col[i] * shade)) for i in range(3))
            self._fill(pts, rgb)

    def _fill(self, pts, rgb):
        (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = pts
        minx, maxx = max(0, int(min(x0, x1, x2))), min(self.w - 1, int(max(x0, x1, x2)) + 1)
        miny, maxy = max(0, int(min(y0, y1, y2))), min(self.h - 1, int(max(y0, y1, y2)) + 1)
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if abs(area) < 1e-9 or minx > maxx or miny > maxy:
            return
        for y in range(miny, maxy + 1):
            py = y + 0.5
            for x in range(minx, maxx + 1):
                px = x + 0.5
                w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area
                w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area
                w2 = 1 - w0 - w1
                if w0 < 0 or w1 < 0 or w2 < 0:
                    continue
                z = w0 * z0 + w1 * z1 + w2 * z2
                k = y * self.w + x
                if z < self.z[k]:
                    self.z[k] = z
                    self.rgb[3 * k:3 * k + 3] = rgb

    def hline(self, y, color=(160, 160, 170)):
        if 0 <= y < self.h:
            for x in range(self.w):
                self.rgb[3 * (y * self.w + x):3 * (y * self.w + x) + 3] = bytes(color)

    def save(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            raw.extend(self.rgb[3 * y * self.w:3 * (y + 1) * self.w])

        def chunk(tag, data):
            c = struct.pack(">I", len(data)) + tag + data
            return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2,
                                                                  0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


FRONT = ((1, 0, 0), (0, 1, 0), (0, 0, -1))   # camera on +z looking at the face
SIDE = ((0, 0, 1), (0, 1, 0), (1, 0, 0))     # camera on -x: the model's right side
BACK = ((-1, 0, 0), (0, 1, 0), (0, 0, 1))
GAME = ((-1, 0, 0), (0, 1, 0), (0, 0, 1))    # game cameras: at -z looking along +z


def patient_sheet(g, name, out):
    panels = [("bind", None, 0.0, FRONT), ("side", None, 0.0, SIDE), ("back", None, 0.0, BACK),
              ("walk .25", "walk_in", 0.25, FRONT), ("walk .5", "walk_in", 0.5, SIDE),
              ("stop end", "stop", 0.5, FRONT), ("sick4edit", "sick4edit", 0.0, FRONT),
              ("sick side", "sick4edit", 0.0, SIDE), ("win .45", "win", 0.45, FRONT),
              ("win 1.0", "win", 1.0, SIDE), ("pain .2", "pain", 0.2, FRONT),
              ("pain .8", "pain", 0.8, SIDE)]
    pw, ph, scale = 200, 420, 200.0
    cols = 6
    cv = Canvas(pw * cols, ph * 2)
    for k, (_, clip, t, view) in enumerate(panels):
        tris = posed_triangles(g, clip, t)
        ox = pw * (k % cols) + pw / 2
        oy = ph * (k // cols) + ph - 30
        cv.draw(tris, view, ox, oy, scale)
    cv.hline(ph - 30)
    cv.hline(2 * ph - 30)
    cv.save(os.path.join(out, "preview_%s.png" % name))


def spot_sheet(g, name, out):
    """Close-up of the face and the spots swollen (scale 2) to check where they sit."""
    spots = {n["name"]: (2.0, 2.0, 2.0) for n in g.nodes if n["name"].startswith("Spot_")}
    cv = Canvas(800, 700)
    tris = posed_triangles(g, None, 0.0, spots)
    cv.draw(tris, FRONT, 200, 690, 380)
    cv.draw(tris, BACK, 600, 690, 380)
    cv.save(os.path.join(out, "preview_%s_spots.png" % name))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "Models")
    out = sys.argv[2] if len(sys.argv) > 2 else "/tmp"
    names = sorted(f[:-5] for f in os.listdir(src) if f.endswith(".gltf") and f != "Hand.gltf")
    lineup = Canvas(220 * len(names), 480)
    for k, name in enumerate(names):
        g = Gltf(os.path.join(src, name + ".gltf"))
        lineup.draw(posed_triangles(g), FRONT, 220 * k + 110, 460, 230.0)
        patient_sheet(g, name, out)
        spot_sheet(g, name, out)
        print("rendered", name)
    for m in (1.0, 1.7):
        lineup.hline(int(460 - 230 * m))
    lineup.hline(460)
    lineup.save(os.path.join(out, "preview_lineup.png"))

    # The hand as the game camera sees it: tip marked at the origin.
    g = Gltf(os.path.join(src, "Hand.gltf"))
    frames = [("idle", 0.0), ("move", 0.4), ("move", 0.8), ("move", 1.5), ("move_fail", 1.3),
              ("out", 0.3)]
    cv = Canvas(300 * len(frames), 500)
    for k, (clip, t) in enumerate(frames):
        cv.draw(posed_triangles(g, clip, t), GAME, 300 * k + 150, 200, 40.0)
        for dx in range(-4, 5):
            x = 300 * k + 150 + dx
            cv.rgb[3 * (200 * cv.w + x):3 * (200 * cv.w + x) + 3] = b"\xff\x00\x00"
            cv.rgb[3 * ((200 + dx) * cv.w + 300 * k + 150):3 * ((200 + dx) * cv.w + 300 * k + 150) + 3] = b"\xff\x00\x00"
    cv.save(os.path.join(out, "preview_Hand.png"))
    cv = Canvas(1400, 600)
    cv.draw(posed_triangles(g, "move", 1.5), GAME, 250, 150, 160.0)
    cv.draw(posed_triangles(g, "move", 1.5), SIDE, 1150, 150, 160.0)
    cv.save(os.path.join(out, "preview_Hand_close.png"))
    print("rendered Hand")


if __name__ == "__main__":
    main()
