#!/usr/bin/env python3
"""Builds the patient models and the needle hand as glTF 2.0 files.

Writes assets/Models/<Name>.gltf (one file each, buffer embedded as base64)
and, for every patient, <Name>.events.json with the foot-step events of its
walk clips. Python standard library only; the output is the same on every run.

Usage: scripts/gen_models.py [output folder]   (default: assets/Models)
"""
import base64
import json
import math
import os
import struct
import sys

FPS = 24  # sample rate of the baked clips

# ----------------------------------------------------------------------------
# Small vector, matrix and quaternion helpers (tuples, right-handed, y up)


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    n = math.sqrt(dot(a, a))
    return (a[0] / n, a[1] / n, a[2] / n) if n > 1e-12 else (0.0, 1.0, 0.0)


def lerp(a, b, t):
    return a + (b - a) * t


def lerp3(a, b, t):
    return (lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t))


def mix_color(a, b, t):
    return tuple(lerp(a[i], b[i], t) for i in range(3))


def mat_apply(m, v):
    """m is a 3x3 matrix given as three column vectors."""
    return (m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2],
            m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
            m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2])


IDENTITY3 = ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))


def rot_x(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return ((1.0, 0.0, 0.0), (0.0, c, s), (0.0, -s, c))


def rot_y(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return ((c, 0.0, -s), (0.0, 1.0, 0.0), (s, 0.0, c))


def rot_z(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return ((c, s, 0.0), (-s, c, 0.0), (0.0, 0.0, 1.0))


def mat_mul(a, b):
    return tuple(mat_apply(a, col) for col in b)


def frame_from_normal(n):
    """Rotation whose z axis is n and whose x axis stays horizontal."""
    z = norm(n)
    up = (0.0, 1.0, 0.0) if abs(z[1]) < 0.95 else (0.0, 0.0, 1.0)
    x = norm(cross(up, z))
    y = cross(z, x)
    return (x, y, z)


def frame_from_axis(d):
    """Rotation whose y axis is d (for shapes built along y)."""
    y = norm(d)
    ref = (0.0, 0.0, 1.0) if abs(y[2]) < 0.95 else (1.0, 0.0, 0.0)
    x = norm(cross(y, ref))
    z = cross(x, y)
    return (x, y, z)


def quat_axis(axis, deg):
    h = math.radians(deg) * 0.5
    s = math.sin(h)
    a = norm(axis)
    return (a[0] * s, a[1] * s, a[2] * s, math.cos(h))


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def quat_euler(e):
    """Euler degrees applied Z, then X, then Y, as the engine does."""
    q = quat_mul(quat_axis((0, 1, 0), e[1]), quat_axis((1, 0, 0), e[0]))
    return quat_mul(q, quat_axis((0, 0, 1), e[2]))


def smooth(t):
    t = min(1.0, max(0.0, t))
    return t * t * (3.0 - 2.0 * t)


# ----------------------------------------------------------------------------
# Mesh building: every part carries a colour and a weight rule


def rigid(joint):
    return lambda p: [(joint, 1.0)]


def gradient(axis_point, axis_dir, anchors):
    """Blends joints along a line: anchors are (distance along axis, joint)."""
    d = norm(axis_dir)

    def weights(p):
        s = dot(sub(p, axis_point), d)
        if s <= anchors[0][0]:
            return [(anchors[0][1], 1.0)]
        for (s0, j0), (s1, j1) in zip(anchors, anchors[1:]):
            if s <= s1:
                t = smooth((s - s0) / (s1 - s0))
                return [(j0, 1.0 - t), (j1, t)]
        return [(anchors[-1][1], 1.0)]
    return weights


class MeshBuilder:
    def __init__(self, skinned):
        self.skinned = skinned
        self.pos, self.nrm, self.col, self.jnt, self.wgt, self.idx = [], [], [], [], [], []

    def vertex(self, p, n, color, weight_fn):
        self.pos.append(p)
        self.nrm.append(norm(n))
        self.col.append(color)
        if self.skinned:
            w = [x for x in weight_fn(p) if x[1] > 1e-4]
            w.sort(key=lambda x: -x[1])
            w = w[:4]
            total = sum(x[1] for x in w)
            w = [(j, v / total) for j, v in w] + [(0, 0.0)] * (4 - len(w))
            self.jnt.append(tuple(j for j, _ in w))
            self.wgt.append(tuple(v for _, v in w))
        return len(self.pos) - 1

    def tri(self, a, b, c):
        self.idx.extend((a, b, c))

    def back_side(self, first_vertex, first_index):
        """Gives the part built since these counts an inner side: its faces again, wound the other
        way, on vertices whose normals point inwards. The game skips back faces, so an open shell
        (hair, a cap) would otherwise show nothing where its inside can be seen."""
        inner = {}
        for v in range(first_vertex, len(self.pos)):
            inner[v] = len(self.pos)
            self.pos.append(self.pos[v])
            self.nrm.append(mul(self.nrm[v], -1.0))
            self.col.append(self.col[v])
            if self.skinned:
                self.jnt.append(self.jnt[v])
                self.wgt.append(self.wgt[v])
        faces = self.idx[first_index:]
        for t in range(0, len(faces), 3):
            a, b, c = faces[t:t + 3]
            self.tri(inner[a], inner[c], inner[b])

    def grid(self, rings, closed_top, closed_bottom):
        """Joins rings of equal size (listed bottom to top) into bands."""
        for r0, r1 in zip(rings, rings[1:]):
            n = len(r0)
            for i in range(n):
                j = (i + 1) % n
                self.tri(r0[i], r0[j], r1[j])
                self.tri(r0[i], r1[j], r1[i])

    def ellipsoid(self, center, radii, color, weight_fn, seg=12, rings=8,
                  frame=IDENTITY3, lat_min=-90.0, lat_max=90.0, keep=None):
        """An ellipsoid (or a band of it between two latitudes) in a local frame.

        keep(lat, lon) in degrees (lon 0 = +z, 90 = +x) may drop bands' quads to cut holes.
        A shell left open (a band, or holes cut) gets an inner side."""
        first_vertex, first_index = len(self.pos), len(self.idx)
        if keep is not None:
            self._cut_ellipsoid(center, radii, color, weight_fn, seg, rings, frame,
                                lat_min, lat_max, keep)
            self.back_side(first_vertex, first_index)
            return
        ring_ids = []
        bottom = top = None
        for r in range(rings + 1):
            lat = math.radians(lerp(lat_min, lat_max, r / rings))
            if abs(lat) > math.radians(89.99):
                local = (0.0, radii[1] * math.sin(lat), 0.0)
                n_local = (0.0, math.copysign(1.0, lat), 0.0)
                p = add(center, mat_apply(frame, local))
                vid = self.vertex(p, mat_apply(frame, n_local), color, weight_fn)
                if lat < 0:
                    bottom = vid
                else:
                    top = vid
                continue
            ring = []
            for s in range(seg):
                lon = 2.0 * math.pi * s / seg
                u = (math.cos(lat) * math.sin(lon), math.sin(lat), math.cos(lat) * math.cos(lon))
                local = (u[0] * radii[0], u[1] * radii[1], u[2] * radii[2])
                n_local = (u[0] / radii[0], u[1] / radii[1], u[2] / radii[2])
                ring.append(self.vertex(add(center, mat_apply(frame, local)),
                                        mat_apply(frame, n_local), color, weight_fn))
            ring_ids.append(ring)
        self.grid(ring_ids, top is not None, bottom is not None)
        if bottom is not None and ring_ids:
            r = ring_ids[0]
            for i in range(len(r)):
                self.tri(bottom, r[(i + 1) % len(r)], r[i])
        if top is not None and ring_ids:
            r = ring_ids[-1]
            for i in range(len(r)):
                self.tri(top, r[i], r[(i + 1) % len(r)])
        if top is None or bottom is None:
            self.back_side(first_vertex, first_index)

    def _cut_ellipsoid(self, center, radii, color, weight_fn, seg, rings, frame, lat_min,
                       lat_max, keep):
        ids = {}

        def vid(r, k):
            k %= seg
            if (r, k) not in ids:
                lat = math.radians(lerp(lat_min, lat_max, r / rings))
                lon = 2.0 * math.pi * k / seg
                u = (math.cos(lat) * math.sin(lon), math.sin(lat), math.cos(lat) * math.cos(lon))
                local = (u[0] * radii[0], u[1] * radii[1], u[2] * radii[2])
                n_local = (u[0] / radii[0], u[1] / radii[1], u[2] / radii[2])
                ids[(r, k)] = self.vertex(add(center, mat_apply(frame, local)),
                                          mat_apply(frame, n_local), color, weight_fn)
            return ids[(r, k)]
        for r in range(rings):
            lat_c = lerp(lat_min, lat_max, (r + 0.5) / rings)
            for k in range(seg):
                lon_c = 360.0 * (k + 0.5) / seg
                lon_c = lon_c - 360.0 if lon_c > 180.0 else lon_c
                if not keep(lat_c, lon_c):
                    continue
                a, b, c, d = vid(r, k), vid(r, k + 1), vid(r + 1, k + 1), vid(r + 1, k)
                self.tri(a, b, c)
                if r + 1 < rings or lat_max < 89.99:
                    self.tri(a, c, d)

    def capsule(self, a, b, ra, rb, color, weight_fn, seg=10, cap_rings=3, squash=1.0):
        """A tapered capsule from point a (radius ra) to point b (radius rb)."""
        axis = sub(b, a)
        frame = frame_from_axis(axis)
        length = math.sqrt(dot(axis, axis))
        slope = (ra - rb) / length if length > 1e-9 else 0.0
        profile = []  # (height along axis, radius, normal angle)
        for i in range(cap_rings + 1):
            phi = -math.pi / 2 + (math.pi / 2) * i / cap_rings
            profile.append((ra * math.sin(phi), ra * math.cos(phi), phi))
        for i in range(cap_rings + 1):
            phi = (math.pi / 2) * i / cap_rings
            profile.append((length + rb * math.sin(phi), rb * math.cos(phi), phi))
        rings = []
        bottom = top = None
        for h, rad, phi in profile:
            if rad < 1e-6:
                p = add(a, mat_apply(frame, (0.0, h, 0.0)))
                vid = self.vertex(p, mat_apply(frame, (0.0, math.copysign(1.0, phi), 0.0)),
                                  color, weight_fn)
                if phi < 0:
                    bottom = vid
                else:
                    top = vid
                continue
            ring = []
            for s in range(seg):
                lon = 2.0 * math.pi * s / seg
                cx, cz = math.sin(lon), math.cos(lon) * squash
                local = (cx * rad, h, cz * rad)
                ny = math.sin(phi) if abs(phi) > 1e-6 else slope
                n_local = (cx * math.cos(phi), ny, cz * math.cos(phi))
                ring.append(self.vertex(add(a, mat_apply(frame, local)),
                                        mat_apply(frame, n_local), color, weight_fn))
            rings.append(ring)
        self.grid(rings, True, True)
        r = rings[0]
        for i in range(seg):
            self.tri(bottom, r[(i + 1) % seg], r[i])
        r = rings[-1]
        for i in range(seg):
            self.tri(top, r[i], r[(i + 1) % seg])

    def cone(self, center_top, r_top, center_bottom, r_bottom, color, weight_fn, seg=14,
             squash=1.0):
        """A closed truncated cone (skirts, sleeves)."""
        axis = sub(center_top, center_bottom)
        frame = frame_from_axis(axis)
        length = math.sqrt(dot(axis, axis))
        slope = (r_bottom - r_top) / length
        rings = []
        for h, rad in ((0.0, r_bottom), (length, r_top)):
            ring = []
            for s in range(seg):
                lon = 2.0 * math.pi * s / seg
                cx, cz = math.sin(lon), math.cos(lon) * squash
                local = (cx * rad, h, cz * rad)
                ring.append(self.vertex(add(center_bottom, mat_apply(frame, local)),
                                        mat_apply(frame, (cx, slope, cz)), color, weight_fn))
            rings.append(ring)
        self.grid(rings, False, False)
        for ring, h, sign in ((rings[0], 0.0, -1.0), (rings[1], length, 1.0)):
            c = self.vertex(add(center_bottom, mat_apply(frame, (0.0, h, 0.0))),
                            mat_apply(frame, (0.0, sign, 0.0)), color, weight_fn)
            cap = []
            for s in range(seg):
                cap.append(self.vertex(self.pos[ring[s]], mat_apply(frame, (0.0, sign, 0.0)),
                                       color, weight_fn))
            for i in range(seg):
                if sign < 0:
                    self.tri(c, cap[(i + 1) % seg], cap[i])
                else:
                    self.tri(c, cap[i], cap[(i + 1) % seg])

    def torus(self, center, radius, tube, color, weight_fn, frame=IDENTITY3, seg=14, sides=4):
        """A ring in the local xy plane (glasses rims)."""
        rings = []
        for i in range(seg):
            a = 2.0 * math.pi * i / seg
            ring = []
            for k in range(sides):
                b = 2.0 * math.pi * k / sides
                n_local = (math.cos(a) * math.cos(b), math.sin(a) * math.cos(b), math.sin(b))
                local = (math.cos(a) * (radius + tube * math.cos(b)),
                         math.sin(a) * (radius + tube * math.cos(b)), tube * math.sin(b))
                ring.append(self.vertex(add(center, mat_apply(frame, local)),
                                        mat_apply(frame, n_local), color, weight_fn))
            rings.append(ring)
        for i in range(seg):
            r0, r1 = rings[i], rings[(i + 1) % seg]
            for k in range(sides):
                m = (k + 1) % sides
                self.tri(r0[k], r1[k], r1[m])
                self.tri(r0[k], r1[m], r0[m])

    def box(self, center, size, color, weight_fn, frame=IDENTITY3):
        """A box with its own flat faces, in a local frame."""
        hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2
        faces = (((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, 1, 0), (0, 0, -1)),
                 ((0, 1, 0), (0, 0, 1), (1, 0, 0)), ((0, -1, 0), (0, 0, -1), (1, 0, 0)),
                 ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0)))
        for n, u, v in faces:
            corners = []
            for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                local = tuple(n[i] * (hx, hy, hz)[i] + su * u[i] * (hx, hy, hz)[i]
                              + sv * v[i] * (hx, hy, hz)[i] for i in range(3))
                corners.append(self.vertex(add(center, mat_apply(frame, local)),
                                           mat_apply(frame, n), color, weight_fn))
            # Winding must face n: check with the cross product.
            e1 = sub(self.pos[corners[1]], self.pos[corners[0]])
            e2 = sub(self.pos[corners[2]], self.pos[corners[0]])
            if dot(cross(e1, e2), mat_apply(frame, n)) > 0:
                self.tri(corners[0], corners[1], corners[2])
                self.tri(corners[0], corners[2], corners[3])
            else:
                self.tri(corners[0], corners[2], corners[1])
                self.tri(corners[0], corners[3], corners[2])

    def triangle_count(self):
        return len(self.idx) // 3


def ell_surface(center, radii, direction):
    """Point and normal on an axis-aligned ellipsoid's surface along a direction."""
    d = norm(direction)
    t = 1.0 / math.sqrt(sum((d[i] / radii[i]) ** 2 for i in range(3)))
    p = add(center, mul(d, t))
    n = norm(tuple((p[i] - center[i]) / radii[i] ** 2 for i in range(3)))
    return p, n


# ----------------------------------------------------------------------------
# glTF writer


class GltfWriter:
    def __init__(self):
        self.data = bytearray()
        self.doc = {
            "asset": {"version": "2.0", "generator": "Pinsmith gen_models.py"},
            "scene": 0, "scenes": [], "nodes": [], "meshes": [], "materials": [],
            "accessors": [], "bufferViews": [], "buffers": [],
        }

    def _view(self, payload, target=None):
        while len(self.data) % 4:
            self.data.append(0)
        view = {"buffer": 0, "byteOffset": len(self.data), "byteLength": len(payload)}
        if target:
            view["target"] = target
        self.data.extend(payload)
        self.doc["bufferViews"].append(view)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, kind, component=5126, target=None, minmax=False, normalized=False):
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        fmt = {5126: "f", 5123: "H", 5121: "B"}[component]
        flat = []
        for v in values:
            flat.extend(v if width > 1 else (v,))
        payload = struct.pack("<%d%s" % (len(flat), fmt), *flat)
        acc = {"bufferView": self._view(payload, target), "componentType": component,
               "count": len(values), "type": kind}
        if normalized:
            acc["normalized"] = True
        if minmax:
            cols = [[(v if width > 1 else (v,))[i] for v in values] for i in range(width)]
            if component == 5126:
                # The bounds of the 32-bit floats actually stored, written exactly: readers
                # compare them with the buffer, not with the doubles they were made from.
                stored = struct.unpack("<%df" % len(flat), payload)
                cols = [list(stored[i::width]) for i in range(width)]
                acc["min"] = [min(c) for c in cols]
                acc["max"] = [max(c) for c in cols]
            else:
                acc["min"] = [min(c) for c in cols]
                acc["max"] = [max(c) for c in cols]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def material(self, name):
        self.doc["materials"].append({
            "name": name,
            "pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1], "metallicFactor": 0.0,
                                     "roughnessFactor": 1.0}})
        return len(self.doc["materials"]) - 1

    def mesh(self, name, mb, material):
        attrs = {
            "POSITION": self.accessor(mb.pos, "VEC3", target=34962, minmax=True),
            "NORMAL": self.accessor(mb.nrm, "VEC3", target=34962),
            "COLOR_0": self.accessor([tuple(c) + (1.0,) for c in mb.col], "VEC4", target=34962),
        }
        if mb.skinned:
            attrs["JOINTS_0"] = self.accessor(mb.jnt, "VEC4", component=5121, target=34962)
            attrs["WEIGHTS_0"] = self.accessor(mb.wgt, "VEC4", target=34962)
        indices = self.accessor(mb.idx, "SCALAR", component=5123, target=34963, minmax=True)
        self.doc["meshes"].append({"name": name, "primitives": [
            {"attributes": attrs, "indices": indices, "material": material, "mode": 4}]})
        return len(self.doc["meshes"]) - 1

    def node(self, name, translation=None, mesh=None, skin=None, children=None, scale=None):
        n = {"name": name}
        if translation is not None and any(abs(c) > 1e-9 for c in translation):
            n["translation"] = [round(c, 6) for c in translation]
        if scale is not None:
            n["scale"] = [round(c, 6) for c in scale]
        if mesh is not None:
            n["mesh"] = mesh
        if skin is not None:
            n["skin"] = skin
        if children:
            n["children"] = list(children)
        self.doc["nodes"].append(n)
        return len(self.doc["nodes"]) - 1

    def animation(self, name, times, channels):
        """channels: list of (node index, path, list of values)."""
        anim = {"name": name, "samplers": [], "channels": []}
        t_acc = self.accessor([round(t, 6) for t in times], "SCALAR", minmax=True)
        for node, path, values in channels:
            kind = "VEC4" if path == "rotation" else "VEC3"
            out = self.accessor(values, kind)
            anim["samplers"].append({"input": t_acc, "output": out, "interpolation": "LINEAR"})
            anim["channels"].append({"sampler": len(anim["samplers"]) - 1,
                                     "target": {"node": node, "path": path}})
        self.doc.setdefault("animations", []).append(anim)

    def save(self, path):
        while len(self.data) % 4:
            self.data.append(0)
        uri = "data:application/octet-stream;base64," + base64.b64encode(bytes(self.data)).decode()
        self.doc["buffers"] = [{"byteLength": len(self.data), "uri": uri}]
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            json.dump(self.doc, f, separators=(",", ":"))
            f.write("\n")


# ----------------------------------------------------------------------------
# The patient skeleton

JOINTS = [
    ("Hips", None), ("Spine", "Hips"), ("Chest", "Spine"), ("Neck", "Chest"), ("Head", "Neck"),
    ("L_UpperArm", "Chest"), ("L_LowerArm", "L_UpperArm"), ("L_Hand", "L_LowerArm"),
    ("R_UpperArm", "Chest"), ("R_LowerArm", "R_UpperArm"), ("R_Hand", "R_LowerArm"),
    ("L_UpperLeg", "Hips"), ("L_LowerLeg", "L_UpperLeg"), ("L_Foot", "L_LowerLeg"),
    ("R_UpperLeg", "Hips"), ("R_LowerLeg", "R_UpperLeg"), ("R_Foot", "R_LowerLeg"),
]
JI = {name: i for i, (name, _) in enumerate(JOINTS)}
UPPER_BODY = ["Spine", "Chest", "Neck", "Head", "L_UpperArm", "L_LowerArm", "L_Hand",
              "R_UpperArm", "R_LowerArm", "R_Hand"]
SPOT_REST_SCALE = (0.01, 0.01, 0.01)  # spots stay hidden until a stage poses one
SPOTS = [  # (node name, parent joint)
    ("Spot_Head", "Head"), ("Spot_Neck", "Neck"), ("Spot_Shoulder_L", "L_UpperArm"),
    ("Spot_Shoulder_R", "R_UpperArm"), ("Spot_Back", "Chest"), ("Spot_Belly", "Spine"),
    ("Spot_Hand_R", "R_Hand"), ("Spot_Knee_L", "L_LowerLeg"), ("Spot_Knee_R", "R_LowerLeg"),
]


def skeleton(p):
    """Joint rest positions in model space from a patient's proportions."""
    ankle = p["ankle"]
    knee = ankle + p["shin"]
    hip = knee + p["thigh"] + 0.04
    spine = hip + p["torso"] * 0.25
    chest = hip + p["torso"] * 0.6
    shoulder = hip + p["torso"]
    neck = shoulder + 0.02
    head = neck + p["neck"]
    a = math.radians(p["arm_angle"])
    sx = p["shoulder_x"]
    elbow = (sx + p["upper_arm"] * math.sin(a), shoulder - p["upper_arm"] * math.cos(a), 0.0)
    a2 = a * 0.8
    wrist = (elbow[0] + p["lower_arm"] * math.sin(a2), elbow[1] - p["lower_arm"] * math.cos(a2),
             0.0)
    hx = p["hip_x"]
    pos = {
        "Hips": (0.0, hip, 0.0), "Spine": (0.0, spine, 0.0), "Chest": (0.0, chest, 0.0),
        "Neck": (0.0, neck, 0.0), "Head": (0.0, head, 0.0),
        "L_UpperArm": (sx, shoulder, 0.0), "L_LowerArm": elbow, "L_Hand": wrist,
        "R_UpperArm": (-sx, shoulder, 0.0), "R_LowerArm": (-elbow[0], elbow[1], 0.0),
        "R_Hand": (-wrist[0], wrist[1], 0.0),
        "L_UpperLeg": (hx, hip - 0.04, 0.0), "L_LowerLeg": (hx, knee, 0.0),
        "L_Foot": (hx, ankle, 0.0),
        "R_UpperLeg": (-hx, hip - 0.04, 0.0), "R_LowerLeg": (-hx, knee, 0.0),
        "R_Foot": (-hx, ankle, 0.0),
    }
    return pos


# ----------------------------------------------------------------------------
# Body parts

BLACK = (0.08, 0.07, 0.09)
WHITE = (0.97, 0.97, 0.97)
CHEEK = (0.98, 0.55, 0.58)
MOUTH = (0.55, 0.16, 0.2)


def build_face(mb, c, r, p, head_w):
    """Eyes, cheeks, nose, smile and ears on a head ellipsoid (centre c, radii r)."""
    skin = p["skin"]
    for side in (1, -1):
        # Eyes: tall dark ovals with a white glint.
        ep, en = ell_surface(c, r, (0.33 * side, 0.08, 0.94))
        fr = frame_from_normal(en)
        mb.ellipsoid(ep, (r[0] * 0.11, r[1] * 0.15, r[2] * 0.06), BLACK, head_w, 8, 6, fr)
        gp = add(add(ep, mul(fr[0], r[0] * 0.035 * side)), mul(fr[1], r[1] * 0.06))
        gp = add(gp, mul(en, r[2] * 0.045))
        mb.ellipsoid(gp, (r[0] * 0.04, r[1] * 0.04, r[2] * 0.02), WHITE, head_w, 6, 4, fr)
        # Rosy cheeks.
        cp, cn = ell_surface(c, r, (0.55 * side, -0.22, 0.8))
        mb.ellipsoid(cp, (r[0] * 0.14, r[1] * 0.09, r[2] * 0.03), CHEEK, head_w, 8, 4,
                     frame_from_normal(cn))
        # Ears.
        ap, an = ell_surface(c, r, (1.0 * side, -0.02, 0.05))
        mb.ellipsoid(ap, (r[0] * 0.1, r[1] * 0.17, r[2] * 0.12), skin, head_w, 8, 5,
                     frame_from_normal(an))
        if p.get("brows"):
            bp, bn = ell_surface(c, r, (0.34 * side, 0.33, 0.88))
            fr = mat_mul(frame_from_normal(bn), rot_z(-8 * side))
            mb.ellipsoid(bp, (r[0] * 0.16, r[1] * 0.045, r[2] * 0.05), p["brows"], head_w, 8, 4,
                         fr)
    np_, nn = ell_surface(c, r, (0.0, -0.1, 1.0))
    mb.ellipsoid(np_, (r[0] * 0.08, r[1] * 0.07, r[2] * 0.07), mix_color(skin, CHEEK, 0.25),
                 head_w, 8, 5, frame_from_normal(nn))
    # Smile: a row of small beads along a lower arc.
    for i in range(7):
        ang = math.radians(-60 + 120 * i / 6)
        d = (math.sin(ang) * 0.24, -0.3 - math.cos(ang) * 0.11, 0.92)
        sp, sn = ell_surface(c, r, d)
        mb.ellipsoid(sp, (r[0] * 0.045, r[1] * 0.045, r[2] * 0.03), MOUTH, head_w, 6, 3,
                     frame_from_normal(sn))


def build_patient(p):
    """Returns (mesh builder, joint positions, spot placements)."""
    mb = MeshBuilder(skinned=True)
    J = skeleton(p)
    j = JI
    hip_y = J["Hips"][1]
    shoulder_y = J["L_UpperArm"][1]
    shirt, pants, skin, shoes = p["shirt"], p["pants"], p["skin"], p["shoes"]
    spots = {}

    # Torso: one ellipsoid for the belly, one for the chest, blended up the spine.
    torso_w = gradient((0.0, 0.0, 0.0), (0.0, 1.0, 0.0),
                       [(hip_y + 0.02, j["Hips"]), (J["Spine"][1] + 0.06, j["Spine"]),
                        (J["Chest"][1] + 0.04, j["Chest"])])
    bc = (0.0, hip_y + p["belly_y"], p["belly_z"])
    br = p["belly"]
    mb.ellipsoid(bc, br, p.get("belly_color", shirt), torso_w, 16, 12)
    cc = (0.0, J["Chest"][1] + p["chest_y"], 0.0)
    cr = p["chest"]
    mb.ellipsoid(cc, cr, shirt, torso_w, 16, 10)
    if p.get("belt"):
        mb.ellipsoid((0.0, hip_y + 0.02, bc[2] * 0.5), (br[0] * 0.93, 0.05, br[2] * 0.93),
                     p["belt"], torso_w, 16, 3)
    if p.get("skirt"):
        top_r, bottom_r, length = p["skirt"]
        mb.cone((0.0, hip_y + 0.06, 0.0), top_r, (0.0, hip_y - length, 0.0), bottom_r,
                p.get("skirt_color", shirt), rigid(j["Hips"]), 16)
    if p.get("buttons"):
        for k in range(3):
            bp, bn = ell_surface(cc, cr, (0.0, 0.25 - 0.3 * k, 1.0))
            if k == 2:
                bp, bn = ell_surface(bc, br, (0.0, 0.3, 1.0))
            mb.ellipsoid(bp, (0.018, 0.018, 0.01), p["buttons"], torso_w, 6, 4,
                         frame_from_normal(bn))

    # Neck and head.
    neck_r = p["neck_r"]
    mb.capsule(J["Neck"], add(J["Head"], (0.0, 0.03, 0.0)), neck_r, neck_r * 0.95, skin,
               rigid(j["Neck"]), 10, 2)
    if p.get("collar"):
        mb.ellipsoid((0.0, J["Neck"][1] + 0.005, 0.0), (neck_r * 1.5, 0.03, neck_r * 1.45),
                     p["collar"], rigid(j["Chest"]), 12, 3)
    hr = p["head_r"]
    hc = add(J["Head"], (0.0, hr[1] * 0.82, p.get("head_z", 0.02)))
    head_w = rigid(j["Head"])
    mb.ellipsoid(hc, hr, skin, head_w, 18, 13)
    build_face(mb, hc, hr, p, head_w)
    p["hair_fn"](mb, hc, hr, head_w, p)

    # Arms: sleeve on the upper arm, skin below, round mitten hands.
    for side, pre in ((1, "L_"), (-1, "R_")):
        sh, el, wr = J[pre + "UpperArm"], J[pre + "LowerArm"], J[pre + "Hand"]
        ra = p["arm_r"]
        mb.ellipsoid(add(sh, (-0.01 * side, 0.0, 0.0)), (ra * 1.45, ra * 1.35, ra * 1.45), shirt,
                     rigid(j[pre + "UpperArm"]), 10, 6)
        mb.capsule(sh, el, ra * 1.12, ra * 1.02, shirt if p["sleeves"] != "none" else skin,
                   rigid(j[pre + "UpperArm"]), 10, 2)
        fore = shirt if p["sleeves"] == "long" else skin
        mb.capsule(el, wr, ra, ra * 0.85, fore, rigid(j[pre + "LowerArm"]), 10, 2)
        hd = norm(sub(wr, el))
        hcen = add(wr, mul(hd, p["hand_r"] * 0.9))
        mb.ellipsoid(hcen, (p["hand_r"] * 0.8, p["hand_r"], p["hand_r"] * 0.95), skin,
                     rigid(j[pre + "Hand"]), 10, 7)
        # Thumb on the front side.
        tp = add(hcen, (-0.25 * p["hand_r"] * side, 0.1 * p["hand_r"], 0.7 * p["hand_r"]))
        mb.ellipsoid(tp, (p["hand_r"] * 0.32, p["hand_r"] * 0.45, p["hand_r"] * 0.32), skin,
                     rigid(j[pre + "Hand"]), 8, 5)
        if pre == "R_":
            spots["Spot_Hand_R"] = (add(hcen, (0.0, -0.1 * p["hand_r"], 0.85 * p["hand_r"])),
                                    "R_Hand")
        spots["Spot_Shoulder_" + pre[0]] = (add(sh, (0.03 * side, ra * 1.2, ra * 0.75)),
                                           pre + "UpperArm")

    # Legs: trousers or bare legs, shoes.
    for side, pre in ((1, "L_"), (-1, "R_")):
        hp, kn, an = J[pre + "UpperLeg"], J[pre + "LowerLeg"], J[pre + "Foot"]
        rl = p["leg_r"]
        thigh_col = skin if p["pants_len"] == "none" else pants
        shin_col = pants if p["pants_len"] == "long" else skin
        mb.capsule(add(hp, (0.0, 0.04, 0.0)), kn, rl * 1.18, rl, thigh_col,
                   rigid(j[pre + "UpperLeg"]), 10, 2)
        mb.capsule(kn, add(an, (0.0, 0.02, 0.0)), rl * 0.95, rl * 0.78, shin_col,
                   rigid(j[pre + "LowerLeg"]), 10, 2)
        if p.get("socks"):
            mb.capsule(add(an, (0.0, 0.0, 0.0)), add(an, (0.0, 0.07, 0.0)), rl * 0.82, rl * 0.82,
                       p["socks"], rigid(j[pre + "LowerLeg"]), 10, 1)
        fl = p["foot"]
        mb.ellipsoid((an[0], fl[1], an[2] + fl[2] * 0.45), fl, shoes, rigid(j[pre + "Foot"]),
                     12, 6, IDENTITY3, -90.0, 90.0)
        # A flat sole so the shoe stands on y = 0.
        mb.cone((an[0], 0.012, an[2] + fl[2] * 0.45), fl[0] * 0.98,
                (an[0], 0.0, an[2] + fl[2] * 0.45), fl[0] * 0.98, p.get("sole", WHITE),
                rigid(j[pre + "Foot"]), 12, fl[2] / fl[0])
        spots["Spot_Knee_" + pre[0]] = (add(kn, (0.0, -0.035, rl * 0.92)), pre + "LowerLeg")

    # Sore spots on the trunk and head.
    sp, _ = ell_surface(hc, hr, p.get("head_spot", (-0.45, 0.62, 0.62)))
    spots["Spot_Head"] = (mul(add(mul(hc, 1.0), mul(sub(sp, hc), 0.97)), 1.0), "Head")
    # Beside the neck, where the shoulder meets it: the one patch the big head leaves in view.
    spots["Spot_Neck"] = (add(J["Neck"], (-max(neck_r + 0.035, 0.09), 0.0, 0.015)), "Neck")
    bp, _ = ell_surface(bc, br, (0.3, 0.1, 1.0))
    spots["Spot_Belly"] = (sub(bp, (0.0, 0.0, 0.012)), "Spine")
    kp, _ = ell_surface(cc, cr, (0.35, 0.35, -1.0))
    spots["Spot_Back"] = (add(kp, (0.0, 0.0, 0.012)), "Chest")
    ctx = {"J": J, "torso_w": torso_w, "belly": (bc, br), "chest": (cc, cr),
           "hand_r": p["hand_r"]}
    return mb, J, spots, ctx


# ----------------------------------------------------------------------------
# Hair and hats


def hairline(front, back):
    """Keeps hair above a line that runs high over the face and low at the back."""
    def keep(lat, lon):
        f = ((1.0 + math.cos(math.radians(lon))) / 2.0) ** 2
        return lat >= back + (front - back) * f
    return keep


def hair_short(mb, c, r, w, p):
    col = p["hair"]
    mb.ellipsoid(add(c, (0.0, r[1] * 0.04, -r[2] * 0.04)), (r[0] * 1.05, r[1] * 1.02, r[2] * 1.04),
                 col, w, 18, 10, IDENTITY3, -35.0, 90.0, hairline(42.0, -35.0))
    # Fringe tufts over the forehead.
    for k, x in enumerate((-0.42, -0.14, 0.14, 0.42)):
        tp, tn = ell_surface(c, r, (x, 0.55 + 0.06 * (k % 2), 0.72))
        mb.ellipsoid(tp, (r[0] * 0.2, r[1] * 0.16, r[2] * 0.1), col, w, 8, 4,
                     frame_from_normal(tn))
    if p.get("moustache"):
        for side in (1, -1):
            mp, mn = ell_surface(c, r, (0.13 * side, -0.2, 0.98))
            fr = mat_mul(frame_from_normal(mn), rot_z(14 * side))
            mb.ellipsoid(add(mp, mul(mn, 0.01)), (r[0] * 0.17, r[1] * 0.07, r[2] * 0.06),
                         p["moustache"], w, 8, 4, fr)


def hair_long(mb, c, r, w, p):
    col = p["hair"]
    mb.ellipsoid(add(c, (0.0, r[1] * 0.03, -r[2] * 0.04)), (r[0] * 1.07, r[1] * 1.05, r[2] * 1.06),
                 col, w, 18, 10, IDENTITY3, -40.0, 90.0, hairline(40.0, -40.0))
    # Long hair falling behind the shoulders.
    mb.ellipsoid(add(c, (0.0, -r[1] * 0.55, -r[2] * 0.45)), (r[0] * 1.02, r[1] * 1.05, r[2] * 0.6),
                 col, w, 16, 8)
    for side in (1, -1):
        sp = add(c, (r[0] * 0.86 * side, -r[1] * 0.45, -r[2] * 0.12))
        mb.ellipsoid(sp, (r[0] * 0.26, r[1] * 0.72, r[2] * 0.4), col, w, 10, 6)
    # Side-swept fringe.
    tp, tn = ell_surface(c, r, (0.28, 0.6, 0.76))
    mb.ellipsoid(tp, (r[0] * 0.55, r[1] * 0.2, r[2] * 0.14), col, w, 10, 5,
                 mat_mul(frame_from_normal(tn), rot_z(-18)))
    tp, tn = ell_surface(c, r, (-0.45, 0.5, 0.74))
    mb.ellipsoid(tp, (r[0] * 0.3, r[1] * 0.22, r[2] * 0.12), col, w, 8, 4,
                 mat_mul(frame_from_normal(tn), rot_z(25)))
    # A bow on top.
    bp, bn = ell_surface(c, r, (0.55, 0.8, 0.1))
    for side in (1, -1):
        mb.ellipsoid(add(bp, mul(frame_from_normal(bn)[0], r[0] * 0.14 * side)),
                     (r[0] * 0.16, r[1] * 0.1, r[2] * 0.06), p["bow"], w, 8, 4,
                     mat_mul(frame_from_normal(bn), rot_z(20 * side)))
    mb.ellipsoid(bp, (r[0] * 0.06, r[1] * 0.06, r[2] * 0.06), p["bow"], w, 6, 4)


def hair_bald(mb, c, r, w, p):
    col = p["hair"]
    for side in (1, -1):
        for k in range(3):
            sp, sn = ell_surface(c, r, (0.9 * side, 0.05 - 0.1 * k, -0.25 - 0.28 * k))
            mb.ellipsoid(sp, (r[0] * 0.2, r[1] * 0.24, r[2] * 0.26), col, w, 8, 5,
                         frame_from_normal(sn))
    # Round glasses: a dark rim with a pale lens.
    for side in (1, -1):
        gp, gn = ell_surface(c, r, (0.33 * side, 0.08, 0.94))
        fr = frame_from_normal(gn)
        gp = add(gp, mul(gn, r[2] * 0.06))
        mb.torus(gp, r[0] * 0.19, r[0] * 0.025, p["glasses"], w, fr)
    bp, bn = ell_surface(c, r, (0.0, 0.1, 1.0))
    mb.ellipsoid(add(bp, mul(bn, r[2] * 0.05)), (r[0] * 0.08, r[1] * 0.02, r[2] * 0.02),
                 p["glasses"], w, 6, 3, frame_from_normal(bn))
    # Bushy white moustache.
    for side in (1, -1):
        mp, mn = ell_surface(c, r, (0.15 * side, -0.24, 0.97))
        fr = mat_mul(frame_from_normal(mn), rot_z(18 * side))
        mb.ellipsoid(add(mp, mul(mn, 0.01)), (r[0] * 0.2, r[1] * 0.09, r[2] * 0.08), col, w, 8,
                     4, fr)


def hair_cap(mb, c, r, w, p):
    col = p["hair"]
    # Hair peeking out at the sides and back.
    mb.ellipsoid(add(c, (0.0, r[1] * 0.0, -r[2] * 0.04)), (r[0] * 1.04, r[1] * 0.98, r[2] * 1.03),
                 col, w, 18, 7, IDENTITY3, -35.0, 60.0, hairline(70.0, -35.0))
    cap = p["cap"]
    mb.ellipsoid(add(c, (0.0, r[1] * 0.12, 0.0)), (r[0] * 1.07, r[1] * 0.98, r[2] * 1.07), cap,
                 w, 18, 6, IDENTITY3, 20.0, 90.0)
    # The brim, tilted a little.
    bp = add(c, (0.0, r[1] * 0.47, r[2] * 0.95))
    mb.ellipsoid(bp, (r[0] * 0.75, r[1] * 0.05, r[2] * 0.5), cap, w, 14, 3, rot_x(-8))
    mb.ellipsoid(add(c, (0.0, r[1] * 1.08, 0.0)), (r[0] * 0.09, r[1] * 0.06, r[2] * 0.09),
                 WHITE, w, 6, 4)
    tp, tn = ell_surface(c, r, (-0.3, 0.4, 0.85))
    mb.ellipsoid(tp, (r[0] * 0.22, r[1] * 0.14, r[2] * 0.08), col, w, 8, 4,
                 frame_from_normal(tn))


def hair_bun(mb, c, r, w, p):
    col = p["hair"]
    mb.ellipsoid(add(c, (0.0, r[1] * 0.03, -r[2] * 0.04)), (r[0] * 1.06, r[1] * 1.04, r[2] * 1.05),
                 col, w, 18, 10, IDENTITY3, -30.0, 90.0, hairline(45.0, -30.0))
    mb.ellipsoid(add(c, (0.0, r[1] * 1.02, -r[2] * 0.3)), (r[0] * 0.42, r[1] * 0.36, r[2] * 0.42),
                 col, w, 12, 7)
    for side in (1, -1):
        sp, sn = ell_surface(c, r, (0.9 * side, 0.2, -0.1))
        mb.ellipsoid(sp, (r[0] * 0.2, r[1] * 0.36, r[2] * 0.4), col, w, 8, 5,
                     frame_from_normal(sn))
    for k, x in enumerate((-0.3, 0.0, 0.3)):
        tp, tn = ell_surface(c, r, (x, 0.62, 0.7))
        mb.ellipsoid(tp, (r[0] * 0.26, r[1] * 0.14, r[2] * 0.1), col, w, 8, 4,
                     frame_from_normal(tn))
    bp, bn = ell_surface(c, r, (0.0, 0.04, 1.0))
    for side in (1, -1):
        gp, gn = ell_surface(c, r, (0.33 * side, 0.08, 0.94))
        fr = frame_from_normal(gn)
        gp = add(gp, mul(gn, r[2] * 0.06))
        mb.torus(gp, r[0] * 0.18, r[0] * 0.022, p["glasses"], w, fr)


# ----------------------------------------------------------------------------
# Patients

PATIENTS = [
    {
        "name": "ChubbyMan",
        "about": "a chubby man with a moustache, blue shirt, khaki trousers",
        "skin": (0.96, 0.76, 0.6), "shirt": (0.25, 0.52, 0.86), "pants": (0.78, 0.66, 0.45),
        "shoes": (0.42, 0.26, 0.16), "hair": (0.28, 0.18, 0.12), "brows": (0.28, 0.18, 0.12),
        "moustache": (0.28, 0.18, 0.12), "belt": (0.3, 0.2, 0.14), "buttons": WHITE,
        "collar": (0.95, 0.95, 0.95),
        "hair_fn": hair_short, "sleeves": "short", "pants_len": "long",
        "ankle": 0.09, "shin": 0.32, "thigh": 0.31, "torso": 0.47, "neck": 0.05, "neck_r": 0.075,
        "head_r": (0.21, 0.2, 0.2), "shoulder_x": 0.25, "arm_angle": 24.0, "upper_arm": 0.27,
        "lower_arm": 0.24, "arm_r": 0.06, "hand_r": 0.065, "hip_x": 0.12, "leg_r": 0.098,
        "belly": (0.31, 0.34, 0.3), "belly_y": 0.2, "belly_z": 0.04,
        "chest": (0.27, 0.18, 0.22), "chest_y": 0.05,
        "foot": (0.085, 0.065, 0.15),
        "gait": {"period": 1.0, "swing": 22.0, "arm": 16.0, "bounce": 1.0},
    },
    {
        "name": "TallWoman",
        "about": "a tall thin woman with long red hair and a bow, green dress",
        "skin": (0.99, 0.84, 0.74), "shirt": (0.3, 0.72, 0.55), "pants": (0.3, 0.72, 0.55),
        "skirt_color": (0.3, 0.72, 0.55), "shoes": (0.86, 0.24, 0.3), "hair": (0.84, 0.42, 0.18),
        "bow": (0.95, 0.35, 0.5), "brows": (0.7, 0.34, 0.16), "belt": (0.98, 0.9, 0.55),
        "collar": (0.98, 0.9, 0.55),
        "hair_fn": hair_long, "sleeves": "short", "pants_len": "none",
        "skirt": (0.13, 0.27, 0.37),
        "ankle": 0.08, "shin": 0.42, "thigh": 0.4, "torso": 0.4, "neck": 0.085, "neck_r": 0.05,
        "head_r": (0.17, 0.175, 0.17), "shoulder_x": 0.17, "arm_angle": 14.0,
        "upper_arm": 0.27, "lower_arm": 0.25, "arm_r": 0.04, "hand_r": 0.05, "hip_x": 0.085,
        "leg_r": 0.058,
        "belly": (0.14, 0.2, 0.12), "belly_y": 0.14, "belly_z": 0.0,
        "chest": (0.17, 0.17, 0.13), "chest_y": 0.04,
        "foot": (0.06, 0.05, 0.12), "sole": (0.6, 0.14, 0.2),
        "gait": {"period": 1.0, "swing": 22.0, "arm": 18.0, "bounce": 1.0},
    },
    {
        "name": "OldMan",
        "about": "a bald old man with white tufts, round glasses and a moustache, brown cardigan",
        "skin": (0.93, 0.74, 0.62), "shirt": (0.62, 0.36, 0.24), "pants": (0.5, 0.5, 0.55),
        "shoes": (0.2, 0.18, 0.2), "hair": (0.95, 0.95, 0.95), "brows": (0.95, 0.95, 0.95),
        "glasses": (0.25, 0.2, 0.2), "buttons": (0.95, 0.85, 0.55), "collar": (0.9, 0.88, 0.8),
        "hair_fn": hair_bald, "sleeves": "long", "pants_len": "long",
        "ankle": 0.085, "shin": 0.34, "thigh": 0.33, "torso": 0.44, "neck": 0.05, "neck_r": 0.06,
        "head_r": (0.185, 0.19, 0.18), "head_z": 0.05, "shoulder_x": 0.2, "arm_angle": 14.0,
        "upper_arm": 0.25, "lower_arm": 0.23, "arm_r": 0.05, "hand_r": 0.058, "hip_x": 0.1,
        "leg_r": 0.075,
        "belly": (0.2, 0.25, 0.18), "belly_y": 0.17, "belly_z": 0.02,
        "chest": (0.22, 0.18, 0.18), "chest_y": 0.04,
        "foot": (0.075, 0.06, 0.14),
        "gait": {"period": 1.1, "swing": 18.0, "arm": 9.0, "bounce": 0.7},
    },
    {
        "name": "Kid",
        "about": "a kid in a red cap, yellow T-shirt and blue shorts",
        "skin": (0.8, 0.58, 0.42), "shirt": (0.99, 0.8, 0.2), "pants": (0.22, 0.35, 0.75),
        "shoes": (0.95, 0.3, 0.25), "hair": (0.12, 0.09, 0.08), "brows": (0.12, 0.09, 0.08),
        "cap": (0.9, 0.22, 0.22), "socks": WHITE, "head_spot": (-0.62, 0.3, 0.72),
        "hair_fn": hair_cap, "sleeves": "short", "pants_len": "short",
        "ankle": 0.06, "shin": 0.2, "thigh": 0.18, "torso": 0.27, "neck": 0.035, "neck_r": 0.05,
        "head_r": (0.175, 0.17, 0.165), "shoulder_x": 0.14, "arm_angle": 18.0,
        "upper_arm": 0.16, "lower_arm": 0.15, "arm_r": 0.038, "hand_r": 0.047, "hip_x": 0.075,
        "leg_r": 0.05,
        "belly": (0.15, 0.17, 0.13), "belly_y": 0.11, "belly_z": 0.01,
        "chest": (0.15, 0.12, 0.12), "chest_y": 0.03,
        "foot": (0.058, 0.05, 0.1),
        "gait": {"period": 0.8, "swing": 24.0, "arm": 22.0, "bounce": 1.2},
    },
    {
        "name": "Grandma",
        "about": "a grandma with a grey bun and glasses, lilac cardigan, blue skirt",
        "skin": (0.98, 0.82, 0.72), "shirt": (0.62, 0.42, 0.78), "pants": (0.62, 0.42, 0.78),
        "skirt_color": (0.33, 0.42, 0.6), "shoes": (0.35, 0.22, 0.18),
        "hair": (0.78, 0.78, 0.82), "brows": (0.7, 0.7, 0.74), "glasses": (0.7, 0.45, 0.2),
        "buttons": WHITE, "collar": WHITE,
        "hair_fn": hair_bun, "sleeves": "long", "pants_len": "none",
        "skirt": (0.2, 0.27, 0.3),
        "ankle": 0.08, "shin": 0.3, "thigh": 0.3, "torso": 0.42, "neck": 0.045, "neck_r": 0.055,
        "head_r": (0.18, 0.18, 0.175), "head_z": 0.03, "shoulder_x": 0.19, "arm_angle": 16.0,
        "upper_arm": 0.24, "lower_arm": 0.22, "arm_r": 0.048, "hand_r": 0.055, "hip_x": 0.09,
        "leg_r": 0.06,
        "belly": (0.22, 0.24, 0.19), "belly_y": 0.15, "belly_z": 0.02,
        "chest": (0.21, 0.17, 0.18), "chest_y": 0.04,
        "foot": (0.065, 0.055, 0.12),
        "gait": {"period": 1.1, "swing": 18.0, "arm": 9.0, "bounce": 0.7},
    },
]


# ----------------------------------------------------------------------------
# Animation: poses are joint -> Euler degrees plus a hips offset


def walk_pose(phase, g, leg_len, mood=0.0):
    """One walk-cycle pose. Left heel strikes at phase 0.25, right at 0.75."""
    s = math.sin(2 * math.pi * phase)
    A, Aa = g["swing"], g["arm"]
    pose = {}
    pose["L_UpperLeg"] = (-A * s, 0, 0)
    pose["R_UpperLeg"] = (A * s, 0, 0)

    def knee(ph):
        c = math.cos(2 * math.pi * ph)
        return 4 + 38 * max(0.0, c) ** 1.5 * (A / 20)

    kl, kr = knee(phase), knee(phase + 0.5)
    pose["L_LowerLeg"] = (kl, 0, 0)
    pose["R_LowerLeg"] = (kr, 0, 0)
    pose["L_Foot"] = (A * s * 0.5 - kl * 0.35, 0, 0)
    pose["R_Foot"] = (-A * s * 0.5 - kr * 0.35, 0, 0)
    pose["L_UpperArm"] = (Aa * s, 0, 3)
    pose["R_UpperArm"] = (-Aa * s, 0, -3)
    pose["L_LowerArm"] = (-12 - 6 * max(0.0, -s), 0, 0)
    pose["R_LowerArm"] = (-12 - 6 * max(0.0, s), 0, 0)
    pose["Hips"] = (0, 5 * s, 0)
    pose["Spine"] = (3 + mood * 6, -3 * s, 0)
    pose["Chest"] = (2 + mood * 4, -4 * s, 0)
    pose["Neck"] = (mood * 6, 2 * s, 0)
    pose["Head"] = (-2 + mood * 6, 2 * s, 1.5 * math.sin(4 * math.pi * phase))
    # Hips drop while both feet are down (legs apart), rise over the standing leg.
    drop = leg_len * (1 - math.cos(math.radians(A * s)))
    bob = g["bounce"] * 0.012 * math.cos(4 * math.pi * phase)
    pose["_offset"] = (0.0, -drop + bob, 0.0)
    return pose


def rest_pose():
    return {"_offset": (0.0, 0.0, 0.0)}


def quat_to_mat3(q):
    x, y, z, w = q
    return ((1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)),
            (2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)),
            (2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)))


def transpose(m):
    return tuple(tuple(m[c][r] for c in range(3)) for r in range(3))


def quat_from_to(a, b):
    """Shortest rotation taking direction a to direction b."""
    a, b = norm(a), norm(b)
    c = dot(a, b)
    if c > 0.999999:
        return (0.0, 0.0, 0.0, 1.0)
    if c < -0.999999:
        axis = norm(cross(a, (1.0, 0.0, 0.0) if abs(a[0]) < 0.9 else (0.0, 1.0, 0.0)))
        return (axis[0], axis[1], axis[2], 0.0)
    axis = norm(cross(a, b))
    return quat_axis(axis, math.degrees(math.acos(c)))


def quat_conj(q):
    return (-q[0], -q[1], -q[2], q[3])


def to_quat(v):
    return v if len(v) == 4 else quat_euler(v)


def forward_kinematics(J, pose):
    """Global (rotation, position) of every joint for a pose."""
    out = {}
    for name, parent in JOINTS:
        rot = quat_to_mat3(to_quat(pose.get(name, (0.0, 0.0, 0.0))))
        if parent is None:
            pos = add(J[name], pose.get("_offset", (0.0, 0.0, 0.0)))
            out[name] = (rot, pos)
        else:
            prot, ppos = out[parent]
            pos = add(ppos, mat_apply(prot, sub(J[name], J[parent])))
            out[name] = (mat_mul(prot, rot), pos)
    return out


def skinned_point(ctx, fk, p, weight_fn):
    J = ctx["J"]
    acc = (0.0, 0.0, 0.0)
    for j, w in weight_fn(p):
        name = JOINTS[j][0]
        rot, pos = fk[name]
        acc = add(acc, mul(add(pos, mat_apply(rot, sub(p, J[name]))), w))
    return acc


def arm_ik(ctx, fk, pre, target, pole):
    """Upper and lower arm rotations that put the hand's centre on a model-space target."""
    J = ctx["J"]
    crot, cpos = fk["Chest"]
    inv = transpose(crot)
    t = mat_apply(inv, sub(target, cpos))
    pole = mat_apply(inv, pole)
    s = sub(J[pre + "UpperArm"], J["Chest"])
    e0, w0 = J[pre + "LowerArm"], J[pre + "Hand"]
    u0 = norm(sub(e0, J[pre + "UpperArm"]))
    f0 = norm(sub(w0, e0))
    l1 = math.sqrt(dot(sub(e0, J[pre + "UpperArm"]), sub(e0, J[pre + "UpperArm"])))
    l2 = math.sqrt(dot(sub(w0, e0), sub(w0, e0))) + ctx["hand_r"] * 0.9
    to = sub(t, s)
    d = min(math.sqrt(dot(to, to)), (l1 + l2) * 0.995)
    dirv = norm(to)
    a = (l1 * l1 - l2 * l2 + d * d) / (2 * d)
    h = math.sqrt(max(0.0, l1 * l1 - a * a))
    pp = norm(sub(pole, mul(dirv, dot(pole, dirv))))
    elbow = add(add(s, mul(dirv, a)), mul(pp, h))
    hand = add(s, mul(dirv, d))
    q1 = quat_from_to(u0, sub(elbow, s))
    f1 = mat_apply(transpose(quat_to_mat3(q1)), norm(sub(hand, elbow)))
    q2 = quat_from_to(f0, f1)
    return q1, q2


def hold_pose(ctx, trunk):
    """Trunk pose plus the arms clutching the body: right hand on the tummy, left on the back."""
    pose = dict(trunk)
    fk = forward_kinematics(ctx["J"], pose)
    bc, br = ctx["belly"]
    hr = ctx["hand_r"]
    front, fn = ell_surface(bc, br, (-0.42, -0.05, 1.0))
    back, bn = ell_surface(bc, br, (0.3, 0.25, -1.0))
    front_t = skinned_point(ctx, fk, add(front, mul(fn, hr * 0.7)), ctx["torso_w"])
    back_t = skinned_point(ctx, fk, add(back, mul(bn, hr * 0.7)), ctx["torso_w"])
    pose["R_UpperArm"], pose["R_LowerArm"] = arm_ik(ctx, fk, "R_", front_t, (-1.0, -0.4, -0.3))
    pose["L_UpperArm"], pose["L_LowerArm"] = arm_ik(ctx, fk, "L_", back_t, (1.0, -0.2, -0.4))
    pose["R_Hand"] = (0, 0, 15)
    pose["L_Hand"] = (0, 0, -15)
    return pose


def sick_trunk(b=0.0):
    return {"Spine": (12 + 1.5 * b, 0, 2), "Chest": (10 + 1.5 * b, 6, 0),
            "Neck": (12, 0, 4 + 2 * b), "Head": (8 + 2 * b, -5, 7)}


def sick_upper(ctx, t, period=2.0):
    """Hunched over, clutching the body, with a slow laboured breath."""
    return hold_pose(ctx, sick_trunk(math.sin(2 * math.pi * t / period)))


def idle_pose(t, period=2.0, amp=1.0):
    b = math.sin(2 * math.pi * t / period)
    return {
        "Spine": (1.0 * amp * b, 0, 0), "Chest": (-2.0 * amp * b, 0, 0),
        "Neck": (0.8 * b, 0, 0), "Head": (-1.0 * b, 0, 0),
        "L_UpperArm": (0, 0, 2 + 1.5 * amp * b), "R_UpperArm": (0, 0, -2 - 1.5 * amp * b),
        "L_LowerArm": (-6, 0, 0), "R_LowerArm": (-6, 0, 0),
        "_offset": (0.0, -0.004 * amp * (1 + b), 0.0),
    }


def quat_slerp(a, b, t):
    d = sum(a[i] * b[i] for i in range(4))
    if d < 0:
        b, d = tuple(-c for c in b), -d
    if d > 0.9995:
        q = tuple(lerp(a[i], b[i], t) for i in range(4))
    else:
        th = math.acos(d)
        s0, s1 = math.sin((1 - t) * th) / math.sin(th), math.sin(t * th) / math.sin(th)
        q = tuple(a[i] * s0 + b[i] * s1 for i in range(4))
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def blend(a, b, t, joints):
    out = {}
    for jn in joints + ["_offset"]:
        va = a.get(jn, (0.0, 0.0, 0.0))
        vb = b.get(jn, (0.0, 0.0, 0.0))
        if jn != "_offset" and (len(va) == 4 or len(vb) == 4):
            out[jn] = quat_slerp(to_quat(va), to_quat(vb), t)
        else:
            out[jn] = lerp3(va, vb, t)
    return out


def keyed(keys, t, joints):
    """Eased blend between key poses given as (time, pose)."""
    if t <= keys[0][0]:
        return blend(keys[0][1], keys[0][1], 0.0, joints)
    for (t0, p0), (t1, p1) in zip(keys, keys[1:]):
        if t <= t1:
            return blend(p0, p1, smooth((t - t0) / (t1 - t0)), joints)
    return blend(keys[-1][1], keys[-1][1], 0.0, joints)


def win_pose(t, squat):
    """Crouch, jump with both arms up, wave, land, settle back to standing."""
    crouch = {"L_UpperLeg": (-32, 0, 0), "R_UpperLeg": (-32, 0, 0),
              "L_LowerLeg": (58, 0, 0), "R_LowerLeg": (58, 0, 0),
              "L_Foot": (-26, 0, 0), "R_Foot": (-26, 0, 0), "Spine": (10, 0, 0),
              "L_UpperArm": (20, 0, 14), "R_UpperArm": (20, 0, -14),
              "L_LowerArm": (-30, 0, 0), "R_LowerArm": (-30, 0, 0),
              "_offset": (0.0, -squat, 0.0)}
    air = {"L_UpperLeg": (-10, 0, 4), "R_UpperLeg": (-10, 0, -4),
           "L_LowerLeg": (30, 0, 0), "R_LowerLeg": (30, 0, 0),
           "L_Foot": (20, 0, 0), "R_Foot": (20, 0, 0), "Spine": (-6, 0, 0), "Chest": (-6, 0, 0),
           "Head": (-12, 0, 0),
           "L_UpperArm": (-10, 0, 150), "R_UpperArm": (-10, 0, -150),
           "L_LowerArm": (0, 0, 10), "R_LowerArm": (0, 0, -10),
           "_offset": (0.0, squat * 1.6, 0.0)}
    land = dict(crouch)
    land.update({"L_UpperArm": (-10, 0, 140), "R_UpperArm": (-10, 0, -140),
                 "L_LowerArm": (0, 0, 15), "R_LowerArm": (0, 0, -15), "Head": (-10, 0, 0),
                 "_offset": (0.0, -squat * 0.6, 0.0)})
    cheer = {"L_UpperArm": (-5, 0, 150), "R_UpperArm": (-5, 0, -150),
             "L_LowerArm": (0, 0, 20), "R_LowerArm": (0, 0, -20), "Head": (-10, 0, 0),
             "Chest": (-5, 0, 0), "_offset": (0.0, 0.0, 0.0)}
    hop = dict(air)
    hop["_offset"] = (0.0, squat * 0.9, 0.0)
    keys = [(0.0, rest_pose()), (0.22, crouch), (0.45, air), (0.68, land), (0.85, cheer),
            (1.0, hop), (1.15, land), (1.35, cheer), (1.6, cheer), (2.0, rest_pose())]
    pose = keyed(keys, t, [n for n, _ in JOINTS])
    # Wave the hands while the arms are up.
    if 0.85 <= t <= 1.6:
        w = math.sin((t - 0.85) * 2 * math.pi * 3.0) * 18 * math.sin((t - 0.85) / 0.75 * math.pi)
        for jn, sgn in (("L_LowerArm", 1), ("R_LowerArm", -1)):
            x, y, z = pose[jn]
            pose[jn] = (x, y, z + w * sgn)
    return pose


def pain_pose(ctx, t, squat):
    """Flinch, hop on the left foot clutching the body, then sag back to standing."""
    flinch = {"Spine": (20, 0, 0), "Chest": (14, 0, 0), "Neck": (10, 0, 0), "Head": (-16, 0, 0),
              "L_UpperLeg": (-10, 0, 0), "R_UpperLeg": (-10, 0, 0),
              "L_LowerLeg": (20, 0, 0), "R_LowerLeg": (20, 0, 0),
              "L_Foot": (-10, 0, 0), "R_Foot": (-10, 0, 0),
              "_offset": (0.0, -squat * 0.4, 0.0)}
    hop_base = {"Spine": (14, 0, -6), "Chest": (10, 0, -6), "Neck": (4, 0, 0), "Head": (-6, 0, 8),
                "L_UpperLeg": (-6, 0, 0), "L_LowerLeg": (14, 0, 0), "L_Foot": (-8, 0, 0),
                "R_UpperLeg": (-12, 0, -4), "R_LowerLeg": (75, 0, 0), "R_Foot": (20, 0, 0),
                "_offset": (0.0, 0.0, 0.0)}
    sag = {"Spine": (8, 0, 0), "Chest": (6, 0, 0), "Neck": (8, 0, 0), "Head": (6, 0, 0),
           "_offset": (0.0, -0.01, 0.0)}
    keys = [(0.0, rest_pose()), (0.12, flinch), (0.35, flinch), (0.5, hop_base),
            (1.35, hop_base), (1.6, sag), (2.0, rest_pose())]
    pose = keyed(keys, t, [n for n, _ in JOINTS])
    # Three hops between 0.5 s and 1.35 s, with a wince of the head.
    if 0.5 <= t <= 1.35:
        u = (t - 0.5) / 0.85
        h = abs(math.sin(u * 3 * math.pi))
        x, y, z = pose["_offset"]
        pose["_offset"] = (x, y + squat * 0.55 * h, z)
        x, y, z = pose["L_LowerLeg"]
        pose["L_LowerLeg"] = (x + 18 * (1 - h), y, z)
        x, y, z = pose["L_UpperLeg"]
        pose["L_UpperLeg"] = (x - 10 * (1 - h), y, z)
        x, y, z = pose["Head"]
        pose["Head"] = (x, y + 10 * math.sin(u * 6 * math.pi), z)
    # The hands fly to the body at once and let go while sagging.
    hold = hold_pose(ctx, pose)
    grip = smooth(t / 0.12) * (1.0 - smooth((t - 1.35) / 0.4))
    for jn in ("L_UpperArm", "L_LowerArm", "L_Hand", "R_UpperArm", "R_LowerArm", "R_Hand"):
        pose[jn] = quat_slerp((0.0, 0.0, 0.0, 1.0), to_quat(hold[jn]), grip)
    return pose


def stop_pose(t, g, leg_len, length):
    """From mid-stride (left heel down) to standing still."""
    a = walk_pose(0.25, g, leg_len)
    b = idle_pose(0.0)
    return blend(a, b, smooth(t / length), [n for n, _ in JOINTS])


def clip_frames(length, fps=FPS):
    n = max(2, int(round(length * fps)))
    return [length * i / n for i in range(n + 1)]


def bake_clip(gw, name, length, pose_fn, joint_nodes, joints, rest_local, with_offset=True):
    times = clip_frames(length)
    poses = [pose_fn(t) for t in times]
    channels = []
    for jn in joints:
        rots = []
        prev = None
        for pz in poses:
            q = to_quat(pz.get(jn, (0.0, 0.0, 0.0)))
            if prev is not None and sum(q[i] * prev[i] for i in range(4)) < 0:
                q = tuple(-c for c in q)  # keep neighbours in the same hemisphere
            prev = q
            rots.append(tuple(round(c, 6) for c in q))
        channels.append((joint_nodes[jn], "rotation", rots))
    if with_offset:
        base = rest_local["Hips"]
        trans = [tuple(round(base[i] + pz.get("_offset", (0, 0, 0))[i], 6) for i in range(3))
                 for pz in poses]
        channels.append((joint_nodes["Hips"], "translation", trans))
    gw.animation(name, times, channels)
    return length


# ----------------------------------------------------------------------------
# Writing one patient


def spot_blob(color, radius):
    mb = MeshBuilder(skinned=False)
    mb.ellipsoid((0.0, 0.0, 0.0), (radius, radius, radius * 0.8), color, None, 10, 7)
    return mb


def write_patient(p, out_dir):
    mb, J, spots, ctx = build_patient(p)
    gw = GltfWriter()
    mat = gw.material("Toon")
    body_mesh = gw.mesh(p["name"] + "_Body", mb, mat)
    spot_color = mix_color(p["skin"], (0.95, 0.35, 0.35), 0.3)
    spot_r = 0.035 if p["name"] != "Kid" else 0.028
    blob = gw.mesh("SpotBlob", spot_blob(spot_color, spot_r), mat)

    # Nodes: body, joints (rest translations relative to the parent), spots. The skinned body
    # is a root of the scene beside the skeleton: glTF ignores a skinned mesh's parents, so a
    # parent transform would place it differently in other tools.
    body = gw.node("Body", mesh=body_mesh)
    joint_nodes, rest_local = {}, {}
    for name, parent in JOINTS:
        local = J[name] if parent is None else sub(J[name], J[parent])
        rest_local[name] = local
        joint_nodes[name] = gw.node(name, translation=local)
    spot_nodes = {}
    spot_info = {}
    for name, parent in SPOTS:
        pos, _ = spots[name]
        local = sub(pos, J[parent])
        spot_nodes[name] = gw.node(name, translation=local, mesh=blob, scale=SPOT_REST_SCALE)
        spot_info[name] = {"parent": parent, "local": [round(c, 4) for c in local],
                           "model": [round(c, 4) for c in pos]}
    nodes = gw.doc["nodes"]
    for name, parent in JOINTS:
        if parent is not None:
            nodes[joint_nodes[parent]].setdefault("children", []).append(joint_nodes[name])
    for name, parent in SPOTS:
        nodes[joint_nodes[parent]].setdefault("children", []).append(spot_nodes[name])
    gw.doc["scenes"] = [{"name": p["name"], "nodes": [body, joint_nodes["Hips"]]}]

    # Skin: rest rotations are identity, so each inverse bind is a translation.
    ibm = []
    for name, _ in JOINTS:
        x, y, z = J[name]
        ibm.append((1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, round(-x, 6), round(-y, 6), round(-z, 6), 1))
    gw.doc["skins"] = [{"name": "Skeleton", "inverseBindMatrices": gw.accessor(ibm, "MAT4"),
                        "joints": [joint_nodes[n] for n, _ in JOINTS],
                        "skeleton": joint_nodes["Hips"]}]
    nodes[body]["skin"] = 0

    # Clips.
    g = p["gait"]
    leg_len = J["L_UpperLeg"][1] - J["L_Foot"][1]
    squat = 0.1 * leg_len / 0.6
    all_joints = [n for n, _ in JOINTS]
    period = g["period"]
    lengths = {}
    lengths["walk_in"] = bake_clip(gw, "walk_in", period,
                                   lambda t: walk_pose(t / period, g, leg_len),
                                   joint_nodes, all_joints, rest_local)
    lengths["stop"] = bake_clip(gw, "stop", 0.5, lambda t: stop_pose(t, g, leg_len, 0.5),
                                joint_nodes, all_joints, rest_local)
    lengths["idle_loop"] = bake_clip(gw, "idle_loop", 2.0, lambda t: idle_pose(t),
                                     joint_nodes, all_joints, rest_local)
    lengths["sick"] = bake_clip(gw, "sick", 2.0, lambda t: sick_upper(ctx, t), joint_nodes,
                                UPPER_BODY, rest_local, with_offset=False)
    lengths["win"] = bake_clip(gw, "win", 2.0, lambda t: win_pose(t, squat), joint_nodes,
                               all_joints, rest_local)
    lengths["pain"] = bake_clip(gw, "pain", 2.0, lambda t: pain_pose(ctx, t, squat), joint_nodes,
                                all_joints, rest_local)
    lengths["walk_out"] = bake_clip(gw, "walk_out", period,
                                    lambda t: walk_pose(t / period, g, leg_len, mood=0.4),
                                    joint_nodes, all_joints, rest_local)

    def sick_hold(t):
        pz = sick_upper(ctx, 0.0)
        pz["_offset"] = (0.0, 0.0, 0.0)
        return pz
    lengths["sick4edit"] = bake_clip(gw, "sick4edit", 1.0, sick_hold, joint_nodes, all_joints,
                                     rest_local)

    path = os.path.join(out_dir, p["name"] + ".gltf")
    gw.save(path)

    # Foot-step events: each heel strike sets the walking speed to match the stride.
    step = 2 * leg_len * math.sin(math.radians(g["swing"]))
    speed = round(step / (period / 2), 2)
    out_speed = round(speed * 0.9, 2)
    events = {
        "walk_in": [{"time": round(period * f, 4), "method": "OnStep", "float": speed}
                    for f in (0.25, 0.75)],
        "walk_out": [{"time": round(period * f, 4), "method": "OnStep", "float": out_speed}
                     for f in (0.25, 0.75)],
    }
    with open(os.path.join(out_dir, p["name"] + ".events.json"), "w", encoding="utf-8",
              newline="\n") as f:
        json.dump(events, f, indent=2)
        f.write("\n")
    top = max(v[1] for v in mb.pos)
    return {"name": p["name"], "triangles": mb.triangle_count(), "height": round(top, 3),
            "lengths": lengths, "spots": spot_info, "events": events,
            "bytes": os.path.getsize(path)}


# ----------------------------------------------------------------------------
# The needle hand

HAND_START = (-4.0, -7.0, -2.0)  # needle tip offset at rest: screen bottom-right, near camera
NEEDLE_DIR = norm((-0.5, -0.62, -0.42))  # from the tip back towards the hand


def build_hand():
    """A right hand pinching an acupuncture needle; the needle tip is the origin."""
    mb = MeshBuilder(skinned=False)
    steel = (0.82, 0.85, 0.9)
    gold = (0.93, 0.72, 0.3)
    skin = (0.98, 0.8, 0.66)
    sleeve = (0.97, 0.97, 1.0)
    cuff = (0.45, 0.75, 0.95)
    none = None
    d = NEEDLE_DIR
    needle_len, handle_len = 1.5, 0.55
    mb.cone(mul(d, needle_len), 0.022, mul(d, 0.02), 0.012, steel, none, 8)
    mb.ellipsoid((0.0, 0.0, 0.0), (0.012, 0.012, 0.012), steel, none, 6, 4)
    h0, h1 = mul(d, needle_len), mul(d, needle_len + handle_len)
    mb.cone(h1, 0.07, h0, 0.062, gold, none, 10)
    for k in range(5):  # the coiled grip
        c = mul(d, needle_len + handle_len * (0.1 + 0.2 * k))
        fr = frame_from_axis(d)
        mb.ellipsoid(c, (0.076, 0.022, 0.076), mix_color(gold, (0.6, 0.4, 0.1), 0.4), none, 10, 3,
                     fr)
    mb.ellipsoid(mul(d, needle_len + handle_len + 0.04), (0.075, 0.075, 0.075), gold, none, 8, 5)
    # Hand frame: thumb and index pinch the handle; the palm sits behind, away from the tip.
    grip = mul(d, needle_len + handle_len * 0.45)
    fwd = mul(d, -1.0)  # towards the tip
    side = norm(cross(fwd, (0.0, 1.0, 0.0)))
    up = cross(side, fwd)
    frame = (side, up, fwd)  # local x = side, y = up, z = towards the tip

    def at(local):
        return add(grip, mat_apply(frame, local))

    def bar(a, b, w, h):
        """A box from local point a to local point b."""
        pa, pb = at(a), at(b)
        axis = sub(pb, pa)
        fr = frame_from_axis(axis)
        length = math.sqrt(dot(axis, axis))
        mb.box(mul(add(pa, pb), 0.5), (w, length + w * 0.5, h), skin, none, fr)

    mb.box(at((0.2, 0.24, -0.62)), (0.5, 0.2, 0.52), skin, none, frame)
    # Index finger over the handle, thumb under it.
    bar((0.04, 0.28, -0.4), (0.05, 0.24, -0.12), 0.12, 0.12)
    bar((0.05, 0.24, -0.12), (0.03, 0.08, 0.02), 0.11, 0.11)
    bar((-0.08, 0.08, -0.55), (-0.1, -0.02, -0.25), 0.13, 0.13)
    bar((-0.1, -0.02, -0.25), (-0.05, -0.06, -0.02), 0.12, 0.12)
    # The other three fingers curl into the palm.
    for k, x in enumerate((0.17, 0.29, 0.4)):
        ln = 0.26 - 0.04 * k
        bar((x, 0.26, -0.42), (x + 0.01, 0.2, -0.42 + ln), 0.11, 0.11)
        bar((x + 0.01, 0.2, -0.42 + ln), (x + 0.01, 0.0, -0.42 + ln * 0.8), 0.1, 0.1)
    # Sleeve with a coloured cuff.
    mb.cone(at((0.2, 0.2, -0.95)), 0.22, at((0.22, 0.22, -2.4)), 0.3, sleeve, none, 12)
    mb.cone(at((0.2, 0.2, -0.84)), 0.24, at((0.2, 0.2, -1.02)), 0.25, cuff, none, 12)
    return mb


def hand_move_pose(t, fail):
    """Tip offset (relative to the target) and wobble rotation at time t."""
    arrive = 1.1
    if t <= arrive:
        u = smooth(t / arrive)
        u = 1 - (1 - u) ** 2  # ease out: fast start, gentle arrival
        pos = lerp3(HAND_START, (0.0, 0.0, 0.0), u)
        rot = (0.0, 0.0, lerp(-12.0, 0.0, u))
    else:
        pos = (0.0, 0.0, 0.0)
        rot = (0.0, 0.0, 0.0)
        if fail:
            k = t - arrive
            wob = 14 * math.exp(-k * 2.2) * math.sin(k * 2 * math.pi * 3.5)
            rot = (wob * 0.6, 0.0, wob)
    return pos, rot


def write_hand(out_dir):
    mb = build_hand()
    gw = GltfWriter()
    mat = gw.material("Toon")
    mesh = gw.mesh("HandNeedle", mb, mat)
    root = gw.node("Hand")
    rig = gw.node("HandRig", translation=HAND_START)
    needle = gw.node("Needle", mesh=mesh)
    tip = gw.node("NeedleTip")
    gw.doc["nodes"][root]["children"] = [rig]
    gw.doc["nodes"][rig]["children"] = [needle, tip]
    gw.doc["scenes"] = [{"name": "Hand", "nodes": [root]}]

    def clip(name, length, fn):
        times = clip_frames(length)
        trs, rots, prev = [], [], None
        for t in times:
            pos, rot = fn(t)
            trs.append(tuple(round(c, 6) for c in pos))
            q = quat_euler(rot)
            if prev is not None and sum(q[i] * prev[i] for i in range(4)) < 0:
                q = tuple(-c for c in q)
            prev = q
            rots.append(tuple(round(c, 6) for c in q))
        gw.animation(name, times, [(rig, "translation", trs), (rig, "rotation", rots)])
        return length

    lengths = {}
    lengths["idle"] = clip("idle", 2.0, lambda t: (
        add(HAND_START, (0.0, 0.05 * math.sin(math.pi * t), 0.0)), (0.0, 0.0, -12.0)))
    lengths["move"] = clip("move", 1.5, lambda t: hand_move_pose(t, False))
    lengths["move_fail"] = clip("move_fail", 2.2, lambda t: hand_move_pose(t, True))

    def out(t):
        u = smooth(t / 0.6)
        return lerp3((0.0, 0.0, 0.0), HAND_START, u), (0.0, 0.0, lerp(0.0, -12.0, u))
    lengths["out"] = clip("out", 0.6, out)
    path = os.path.join(out_dir, "Hand.gltf")
    gw.save(path)
    return {"name": "Hand", "triangles": mb.triangle_count(), "lengths": lengths,
            "bytes": os.path.getsize(path)}


CLIP_NOTES = {
    "walk_in": "walk cycle, loops; heel strikes carry `OnStep` events",
    "stop": "from mid-stride (left heel down) to standing; does not loop",
    "idle_loop": "standing and breathing; loops",
    "sick": "upper body only (Spine, Chest, Neck, Head, arms, hands): hunched, right hand on the "
            "tummy, left hand on the lower back, laboured breath; loops; meant for layer 1",
    "win": "crouch, jump with both arms up, wave, land, hop, back to standing",
    "pain": "flinch clutching the body, three hops on the left foot, sag, back to standing",
    "walk_out": "walk cycle with a slightly lowered head, loops; heel strikes carry `OnStep` events",
    "sick4edit": "full-body hold of the sick pose (legs at rest) for the stage editor",
}

HAND_NOTES = {
    "idle": "resting off-screen with a slow bob; loops",
    "move": "tip travels to the root origin, arriving at 1.1 s, and holds",
    "move_fail": "the same travel, arriving at 1.1 s, then a decaying wobble about the tip; ends "
                 "on the origin",
    "out": "back from the origin to the resting place",
}


def fmt3(v):
    return "(%s)" % ", ".join("%.3f" % c for c in v)


def write_readme(out_dir, infos, hand):
    L = []
    w = L.append
    w("# Models")
    w("")
    w("Generated by `scripts/gen_models.py` (run it from the repository root; it rewrites every "
      "file here, this README included). `scripts/preview_models.py` renders the models to "
      "/tmp/preview_*.png for a look. Do not edit these files by hand.")
    w("")
    w("## Files")
    w("")
    w("| File | What | Triangles | Height (m) | Size (bytes) |")
    w("|---|---|---|---|---|")
    for i in infos:
        w("| `%s.gltf` + `%s.events.json` | patient: %s | %d | %.2f | %d |" % (
            i["name"], i["name"], i["about"], i["triangles"], i["height"], i["bytes"]))
    w("| `Hand.gltf` | the doctor's hand holding the needle | %d | - | %d |" % (
        hand["triangles"], hand["bytes"]))
    w("")
    w("## Patient conventions")
    w("")
    w("- glTF 2.0, one `.gltf` per model with its buffer embedded as a base64 data URI.")
    w("- Metres, y up, feet on y = 0. A patient faces +z in its own space, so its left hand is "
      "on +x. The game turns it to (0, 180, 0) to face the cameras at negative z; then model "
      "(x, y, z) shows at world offset (-x, y, -z) from the patient's root.")
    w("- Node tree: the scene has two root nodes, `Body` (the skinned mesh, identity transform; "
      "glTF wants a skinned mesh at the root, since its parents' transforms do not apply) and "
      "`Hips`, the root of the skeleton. The spot nodes hang from the bones. The game gathers "
      "both under one object named after the model (the catalogue name, e.g. `ChubbyMan`).")
    w("- Accessor `min` and `max` are the exact bounds of the 32-bit floats stored; every model "
      "passes the Khronos glTF validator without errors or warnings (`tests/assets/gltf_validate.sh`).")
    w("- `Body` has one primitive: POSITION and NORMAL (float vec3), COLOR_0 (float vec4, the "
      "colours: no textures), JOINTS_0 (unsigned byte vec4), WEIGHTS_0 (float vec4, summing to "
      "1), indices (unsigned short). Material `Toon`: white base colour, metallic 0, roughness 1; "
      "the vertex colours carry everything.")
    w("- `Toon` is single-sided (glTF's default), so the game skips back faces: every surface is "
      "closed and its triangles run counter-clockwise seen from outside, as glTF has it. Open "
      "shells (hair, a cap) carry an inner side of their own, wound the other way with inward "
      "normals.")
    w("- Rest pose: every joint has a translation and no rotation, so each inverse bind matrix "
      "is a pure translation and a clip rotation of (0, 0, 0, 1) is the rest pose.")
    w("- Clips are baked at %d keys a second with LINEAR interpolation. Full-body clips write the "
      "rotation of all 17 joints plus the translation of `Hips` (the body bob); they never move "
      "the model's root object: the navigation agent moves the patient." % FPS)
    w("")
    w("### Skeleton")
    w("")
    w("| Joint | Parent |")
    w("|---|---|")
    for name, parent in JOINTS:
        w("| `%s` | %s |" % (name, "`%s`" % parent if parent else "(model root)"))
    w("")
    w("### Sore spots (pose parts for `trName`)")
    w("")
    w("Each spot is its own node with a small unskinned blob mesh (`SpotBlob`: an ellipsoid of "
      "radius 3.5 cm, 2.8 cm on the kid, flattened to 80 %% along its local z; reddened skin "
      "tone), a child of the bone it sits on. At rest every spot has scale %s, so it is hidden "
      "until a stage poses it. A stage names one spot in `trName` and gives it three poses; "
      "keep the position and rotation at the rest values below and change the scale, for "
      "example: sick (swollen) 1.5, ok (healed) 0.01, miss (worse) 2.2. The win and miss "
      "throbbing scales of 0.5 to 3.0 suit the blob's size." % (fmt3(SPOT_REST_SCALE)))
    w("")
    w("| Spot | Bone | Where |")
    w("|---|---|---|")
    where = {
        "Spot_Head": "upper right of the forehead (patient's right); the kid's sits at the "
                     "right temple, below the cap",
        "Spot_Neck": "right side of the neck, where it meets the shoulder",
        "Spot_Shoulder_L": "top front of the left shoulder",
        "Spot_Shoulder_R": "top front of the right shoulder",
        "Spot_Back": "left shoulder blade: seen only from behind",
        "Spot_Belly": "front of the belly, left of the middle",
        "Spot_Hand_R": "back of the right hand, facing front",
        "Spot_Knee_L": "front of the left knee",
        "Spot_Knee_R": "front of the right knee",
    }
    for name, parent in SPOTS:
        w("| `%s` | `%s` | %s |" % (name, parent, where[name]))
    w("")
    w("While `sick` plays, the right hand rests on the tummy right of the middle and the left "
      "hand on the lower back: `Spot_Hand_R` travels with the hand, `Spot_Belly` stays clear. "
      "Rest positions per model (local = relative to the bone, what the poses set; model = in "
      "the patient's own space at rest):")
    w("")
    for i in infos:
        w("#### %s" % i["name"])
        w("")
        w("| Spot | Local position | Model position |")
        w("|---|---|---|")
        for name, _ in SPOTS:
            sp = i["spots"][name]
            w("| `%s` | %s | %s |" % (name, fmt3(sp["local"]), fmt3(sp["model"])))
        w("")
    w("### Clips")
    w("")
    w("Names are exact. Lengths in seconds:")
    w("")
    w("| Clip | %s | What |" % " | ".join(i["name"] for i in infos))
    w("|---|%s---|" % ("---|" * len(infos)))
    for clip in ["walk_in", "stop", "idle_loop", "sick", "win", "pain", "walk_out", "sick4edit"]:
        w("| `%s` | %s | %s |" % (clip, " | ".join("%.2f" % i["lengths"][clip] for i in infos),
                                  CLIP_NOTES[clip]))
    w("")
    w("A controller that fits them: `walk_enter` → `walk_in`; `walk_stop` → `stop` → "
      "`idle_loop`; `idle_loop` → `idle_loop`; `reaction` with `win` true → `win`, with `win` "
      "false → `pain`, each back to `idle_loop`; `walk_out` (or `walk_out_force`) → `walk_out`; "
      "`sick4edit` true → `sick4edit`. Layer 1 plays `sick` over whatever layer 0 plays.")
    w("")
    w("### Step events")
    w("")
    w("A foot touches down at a quarter and at three quarters of each walk cycle (left heel, then "
      "right). `<Model>.events.json` lists the clip events to attach there, each calling "
      "`OnStep` with the walking speed in m/s that matches the stride (walk-out steps are 10 %% "
      "slower):")
    w("")
    w("```json")
    w(json.dumps(infos[0]["events"], separators=(", ", ": ")))
    w("```")
    w("")
    w("| Model | walk_in steps (s) | walk_in speed | walk_out steps (s) | walk_out speed |")
    w("|---|---|---|---|---|")
    for i in infos:
        ev = i["events"]
        w("| %s | %s | %.2f | %s | %.2f |" % (
            i["name"], ", ".join("%.3f" % e["time"] for e in ev["walk_in"]),
            ev["walk_in"][0]["float"], ", ".join("%.3f" % e["time"] for e in ev["walk_out"]),
            ev["walk_out"][0]["float"]))
    w("")
    w("## The needle hand")
    w("")
    w("`Hand.gltf`: a right hand in a white sleeve with a blue cuff, pinching an acupuncture "
      "needle (steel shaft 1.5 units, gold coiled grip). No skin: the clips move one node.")
    w("")
    w("- Nodes: `Hand` (root) → `HandRig` (animated translation and rotation) → `Needle` (the "
      "mesh) and `NeedleTip` (an empty node at the tip). The mesh is built so that the needle "
      "tip is `HandRig`'s origin: rotations in the clips turn the hand about the tip.")
    w("- Origin convention: at the end of `move` and `move_fail` (from 1.1 s on, so well before "
      "the 1.2 s impact) `HandRig` is at (0, 0, 0): the needle tip is exactly at the `Hand` root's "
      "origin. Put the hand's root on the needle's point marker (`trNeedlePoint`: a child of it "
      "with zero local position and no rotation) and the tip lands on the chosen point.")
    w("- Resting place: `HandRig` at %s from the root, i.e. 4 units right of and 7 below the "
      "point as the game cameras see it (they look along +z, so screen right is world -x), and "
      "2 units towards the camera. The needle leans back towards the bottom right of the "
      "screen." % fmt3(HAND_START))
    w("- Size: meant for a UI camera of orthographic size about 5 (10 units tall), where the "
      "resting place is off-screen for any point on screen. For another size scale the `Hand` "
      "root uniformly: the tip stays on the origin.")
    w("")
    w("| Clip | Length (s) | What |")
    w("|---|---|---|")
    for clip in ["idle", "move", "move_fail", "out"]:
        w("| `%s` | %.2f | %s |" % (clip, hand["lengths"][clip], HAND_NOTES[clip]))
    w("")
    w("A controller that fits them: start in `idle`; trigger `move` → `move`; `move_fail` → "
      "`move_fail` (both hold their last frame); `out` → `out` → `idle`.")
    with open(os.path.join(out_dir, "README.md"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(L) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    out_dir = args[0] if args else os.path.join(here, "..", "assets", "Models")
    os.makedirs(out_dir, exist_ok=True)
    infos = []
    for p in PATIENTS:
        info = write_patient(p, out_dir)
        info["about"] = p["about"]
        infos.append(info)
        print("%-10s %5d triangles, %.2f m tall, %7d bytes, walk step speed %.2f m/s" % (
            info["name"], info["triangles"], info["height"], info["bytes"],
            info["events"]["walk_in"][0]["float"]))
    hand = write_hand(out_dir)
    print("%-10s %5d triangles, %7d bytes" % (hand["name"], hand["triangles"], hand["bytes"]))
    write_readme(out_dir, infos, hand)


if __name__ == "__main__":
    main()
