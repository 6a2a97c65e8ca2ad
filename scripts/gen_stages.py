#!/usr/bin/env python3
"""Writes the stage files: assets/Resources/StageFile/Stage_XXXXXXXX.json, stages 1..MAX_STAGE.

Each stage names a patient model and its controller, a sore spot (a "Spot_*" part of the
model), the target centre on the aim panel, the close-up camera position and the spot's
sick, good and miss poses. The text is what the game's own JSON writer produces: keys in
record order, compact, numbers in their shortest form, UTF-8 without a byte-order mark.
Python standard library only; the output is the same on every run.

Usage: scripts/gen_stages.py [output folder]   (default: assets/Resources/StageFile)
"""
import json
import math
import os
import sys

MAX_STAGE = 60  # keep equal to the GamePlay scene's maxStage

MODELS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "Models")
DEFAULT_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "Resources", "StageFile")

# Patients in the order they take turns; the gentle first stages use the larger bodies.
MODELS = ["ChubbyMan", "TallWoman", "OldMan", "Kid", "Grandma"]

# Sore spots a patient facing the camera can show (the back is out of view).
SPOTS = ["Spot_Belly", "Spot_Shoulder_L", "Spot_Head", "Spot_Knee_R", "Spot_Neck",
         "Spot_Hand_R", "Spot_Shoulder_R", "Spot_Knee_L"]

# Fallback spot positions (model space, metres) when a model file is missing.
FALLBACK_SPOTS = {
    "Spot_Head": (0.0, 1.55, 0.12), "Spot_Neck": (0.0, 1.22, 0.01),
    "Spot_Shoulder_L": (0.22, 1.27, 0.04), "Spot_Shoulder_R": (-0.22, 1.27, 0.04),
    "Spot_Belly": (0.05, 0.97, 0.18), "Spot_Hand_R": (-0.32, 0.7, 0.05),
    "Spot_Knee_L": (0.1, 0.38, 0.07), "Spot_Knee_R": (-0.1, 0.38, 0.07),
}

ZOOM_DISTANCE = 1.6   # metres from the spot to the close-up camera
UI_TO_METRES = 1.0 / 7.9  # one aim-panel unit at one metre from the zoom camera


class Lcg:
    """A tiny deterministic generator, so the files never depend on Python's random."""

    MASK = 0xFFFFFFFFFFFFFFFF

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15) & self.MASK

    def unit(self):
        # splitmix64: neighbouring seeds give unrelated sequences
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        z ^= z >> 31
        return (z >> 11) / float(1 << 53)

    def range(self, lo, hi):
        return lo + (hi - lo) * self.unit()


def num(v, places=2):
    """Shortest text of a rounded value, as the game's writer spells it."""
    v = round(v, places)
    if v == 0:
        return "0"
    if v == int(v):
        return str(int(v))
    return repr(v)


def vec2(x, y):
    return '{"x":%s,"y":%s}' % (num(x), num(y))


def vec3(v, places=2):
    return '{"x":%s,"y":%s,"z":%s}' % (num(v[0], places), num(v[1], places), num(v[2], places))


def model_spots(name):
    """Local translation of every Spot_* node and its model-space position (rotations ignored)."""
    path = os.path.join(MODELS_DIR, name + ".gltf")
    try:
        with open(path, encoding="utf-8") as f:
            nodes = json.load(f)["nodes"]
    except (OSError, ValueError, KeyError):
        return {k: (v, v) for k, v in FALLBACK_SPOTS.items()}
    parent = {}
    for i, n in enumerate(nodes):
        for c in n.get("children", []):
            parent[c] = i
    out = {}
    for i, n in enumerate(nodes):
        if not n.get("name", "").startswith("Spot_"):
            continue
        local = tuple(n.get("translation", [0, 0, 0]))
        p, j = [0.0, 0.0, 0.0], i
        while j is not None:
            t = nodes[j].get("translation", [0, 0, 0])
            s = nodes[j].get("scale", [1, 1, 1])
            p = [p[k] * s[k] + t[k] for k in range(3)]
            j = parent.get(j)
        out[n["name"]] = (local, tuple(p))
    for k, v in FALLBACK_SPOTS.items():
        out.setdefault(k, (v, v))
    return out


def spread(stage):
    """How far from the panel centre a target may sit: small for the gentle first stages."""
    if stage <= 10:
        return 0.5, 0.8
    if stage <= 30:
        return 1.0, 1.5
    return 1.4, 2.0


def stage_text(stage, spots_by_model):
    rng = Lcg(stage)
    model = MODELS[(stage - 1) % len(MODELS)]
    # The gentle first stages keep to the large spots in the middle of the body.
    choices = SPOTS[:3] if stage <= 10 else SPOTS
    spot = choices[int(rng.unit() * len(choices))]
    local, model_pos = spots_by_model[model][spot]
    sx, sy = spread(stage)
    tx, ty = rng.range(-sx, sx), rng.range(-sy, sy)
    # The patient stands at the origin turned to face the cameras (y 180): model x and z flip.
    wx, wy, wz = -model_pos[0], model_pos[1], -model_pos[2]
    k = ZOOM_DISTANCE * UI_TO_METRES
    zoom = (wx - tx * k, wy - ty * k, wz - ZOOM_DISTANCE)
    sick = stage % 3 == 0
    move_time = 3 + (stage % 4) * 0.5
    swell = 1.2 + 0.02 * (stage % 10)
    fields = [
        ("stage", str(stage)),
        ("pathNumber", "0"),
        ("targetPosition", vec2(tx, ty)),
        ("bSickMotion", "true" if sick else "false"),
        ("zoomCamPos", vec3(zoom)),
        ("charModel", json.dumps(model)),
        ("charController", json.dumps(model + "_Controller")),
        ("moveTime", num(move_time)),
        ("targetList", "[]"),
        ("trName", json.dumps(spot)),
        ("okPos", vec3(local, 3)),
        ("okRot", vec3((0, 0, 0))),
        ("okScale", vec3((1, 1, 1))),
        ("sickPos", vec3(local, 3)),
        ("sickRot", vec3((0, 0, rng.range(-12, 12)))),
        ("sickScale", vec3((swell, swell, swell))),
        ("missPos", vec3(local, 3)),
        ("missRot", vec3((0, 0, rng.range(15, 25)))),
        ("missScale", vec3((swell + 0.3, swell + 0.3, swell + 0.3))),
    ]
    return "{" + ",".join('"%s":%s' % (k, v) for k, v in fields) + "}"


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT
    os.makedirs(out_dir, exist_ok=True)
    spots_by_model = {m: model_spots(m) for m in MODELS}
    for stage in range(1, MAX_STAGE + 1):
        path = os.path.join(out_dir, "Stage_%08d.json" % stage)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(stage_text(stage, spots_by_model))
    print("wrote %d stage files to %s" % (MAX_STAGE, out_dir))


if __name__ == "__main__":
    main()
