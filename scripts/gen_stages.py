#!/usr/bin/env python3
"""Writes the stage files: assets/Resources/StageFile/Stage_XXXXXXXX.json, stages 1..MAX_STAGE.

Each stage names a patient model and its controller, a sore spot (a "Spot_*" part of the
model), the target centre on the aim panel, the close-up camera position that puts the spot
under the target, and the spot's three poses: sick (swollen), ok (healed: shrunk away) and
miss (worse). The text is what the game's own JSON writer produces: keys in record order,
compact, numbers in their shortest form, UTF-8 without a byte-order mark. Python standard
library only; the output is the same on every run.

The close-up is framed on where the spot really stands when the game bakes the patient's body
for the aim (the walk-in, the stop and a few seconds of idling, with or without the sick
layer), and so that the patient's face stays on screen, clear of the level badge, the gear and
the aiming hint: a target that would put it elsewhere is moved, or the camera backs off. Those
places (spots and faces) are measured by the game itself and kept in BAKE_SPOTS and FACE_BOXES
below; after a change to the models, the controllers or the character scene, measure again:

    scripts/gen_stages.py --measure build/pinsmith     # rewrites BAKE_SPOTS in this file
    scripts/gen_stages.py                              # writes the stage files
    build/pinsmith check-stages                        # every stage must pass

Usage: scripts/gen_stages.py [output folder]   (default: assets/Resources/StageFile)
       scripts/gen_stages.py --measure PINSMITH_BINARY
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

MAX_STAGE = 60  # keep equal to the GamePlay scene's maxStage

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.normpath(os.path.join(HERE, "..", "assets"))
MODELS_DIR = os.path.join(ASSETS, "Models")
DEFAULT_OUT = os.path.join(ASSETS, "Resources", "StageFile")

# Patients in the order they take turns.
MODELS = ["ChubbyMan", "TallWoman", "OldMan", "Kid", "Grandma"]

# Sore spots a patient facing the camera can show (the back is out of view).
SPOTS = ["Spot_Belly", "Spot_Shoulder_L", "Spot_Head", "Spot_Knee_R", "Spot_Neck",
         "Spot_Hand_R", "Spot_Shoulder_R", "Spot_Knee_L"]
# The first stages keep to big spots in the middle of the view.
EASY_SPOTS = ["Spot_Belly", "Spot_Shoulder_L", "Spot_Head", "Spot_Shoulder_R"]

PANEL_DEPTH = 7.9     # UI camera to the aim panel's plane: a panel unit at d metres is d / 7.9 m
MIN_CAMERA_Y = 0.35   # keep the close-up above the floor
# The screen on the aim panel (panel units, centre 0): 720 x 1280 pixels, 5 units from the
# centre to the top. The level badge and the gear reach 148 px down from the top; the aiming
# hint reaches 305 px up from the bottom. check-stages measures these in the scene itself.
SCREEN_HALF = (5.0 * 720 / 1280, 5.0)
TOP_PANEL_Y = 5.0 - 148 / 128.0
HINT_TOP_Y = -5.0 + 305 / 128.0
FRAME_MARGIN = 0.25   # panel units kept clear around the face and the circle (the box's estimate is off by less)
CIRCLE_RADIUS = 0.25  # the red circle at scale 1
MAX_DISTANCE = 3.0    # the close-up backs off up to here to get the face into the frame
SWEEP_LIMIT = (2.5, 4.0)  # the aim lines' reach: a target centre beyond it cannot be hit
HEALED = 0.01         # the spot's rest scale: shrunk out of sight
# The shoulder spots sit on the top of the shoulder, at the body's outline as the camera sees
# it: frame a point a little below their centre, still inside the swollen spot, so the target's
# centre lies on the body.
AIM_BELOW = {"Spot_Shoulder_L": 0.03, "Spot_Shoulder_R": 0.03}
# The neck spot sits under the chin: seen from below, chest and chin stand in front of it, so
# its target keeps to the lower half of the panel (the camera looks down on it).
TARGET_Y_MAX = {"Spot_Neck": 0.0}
# Spots a patient's build hides from the front whatever the angle (double chin over the neck).
HIDDEN = {("ChubbyMan", "Spot_Neck")}

# Where each spot's centre stands (world metres) at the body bake, per model and per
# bSickMotion (key "sick" / "plain"). Measured with --measure; do not edit by hand.
# BEGIN MEASURED
BAKE_SPOTS = {
    'ChubbyMan': {
        'Spot_Belly': {"sick": (-0.082, 0.937, -0.833), "plain": (-0.086, 1.014, -0.813)},
        'Spot_Shoulder_L': {"sick": (-0.283, 1.253, -0.669), "plain": (-0.279, 1.321, -0.547)},
        'Spot_Head': {"sick": (0.153, 1.363, -0.944), "plain": (0.089, 1.604, -0.65)},
        'Spot_Knee_R': {"sick": (0.12, 0.395, -0.59), "plain": (0.12, 0.395, -0.59)},
        'Spot_Neck': {"sick": (0.116, 1.224, -0.639), "plain": (0.11, 1.27, -0.516)},
        'Spot_Hand_R': {"sick": (0.117, 0.93, -0.878), "plain": (0.462, 0.722, -0.576)},
        'Spot_Shoulder_R': {"sick": (0.269, 1.292, -0.682), "plain": (0.279, 1.321, -0.547)},
        'Spot_Knee_L': {"sick": (-0.12, 0.395, -0.59), "plain": (-0.12, 0.395, -0.59)},
    },
    'TallWoman': {
        'Spot_Belly': {"sick": (-0.033, 1.093, -0.612), "plain": (-0.035, 1.114, -0.603)},
        'Spot_Shoulder_L': {"sick": (-0.176, 1.384, -0.618), "plain": (-0.2, 1.408, -0.531)},
        'Spot_Head': {"sick": (0.12, 1.55, -0.871), "plain": (0.076, 1.71, -0.631)},
        'Spot_Knee_R': {"sick": (0.085, 0.485, -0.553), "plain": (0.085, 0.485, -0.553)},
        'Spot_Neck': {"sick": (0.096, 1.353, -0.604), "plain": (0.09, 1.38, -0.516)},
        'Spot_Hand_R': {"sick": (0.059, 1.101, -0.68), "plain": (0.298, 0.81, -0.564)},
        'Spot_Shoulder_R': {"sick": (0.183, 1.385, -0.639), "plain": (0.2, 1.408, -0.531)},
        'Spot_Knee_L': {"sick": (-0.085, 0.485, -0.553), "plain": (-0.085, 0.485, -0.553)},
    },
    'OldMan': {
        'Spot_Belly': {"sick": (-0.049, 0.967, -0.693), "plain": (-0.052, 1.005, -0.68)},
        'Spot_Shoulder_L': {"sick": (-0.21, 1.274, -0.644), "plain": (-0.229, 1.315, -0.538)},
        'Spot_Head': {"sick": (0.132, 1.388, -0.915), "plain": (0.082, 1.59, -0.669)},
        'Spot_Knee_R': {"sick": (0.1, 0.41, -0.569), "plain": (0.1, 0.41, -0.569)},
        'Spot_Neck': {"sick": (0.101, 1.242, -0.618), "plain": (0.095, 1.275, -0.516)},
        'Spot_Hand_R': {"sick": (0.078, 0.972, -0.757), "plain": (0.32, 0.736, -0.57)},
        'Spot_Shoulder_R': {"sick": (0.212, 1.291, -0.656), "plain": (0.229, 1.315, -0.538)},
        'Spot_Knee_L': {"sick": (-0.1, 0.41, -0.569), "plain": (-0.1, 0.41, -0.569)},
    },
    'Kid': {
        'Spot_Belly': {"sick": (-0.036, 0.598, -0.632), "plain": (-0.038, 0.625, -0.622)},
        'Spot_Shoulder_L': {"sick": (-0.158, 0.786, -0.6), "plain": (-0.17, 0.816, -0.53)},
        'Spot_Head': {"sick": (0.137, 0.84, -0.804), "plain": (0.102, 1.011, -0.644)},
        'Spot_Knee_R': {"sick": (0.075, 0.245, -0.546), "plain": (0.075, 0.245, -0.546)},
        'Spot_Neck': {"sick": (0.093, 0.761, -0.584), "plain": (0.09, 0.79, -0.516)},
        'Spot_Hand_R': {"sick": (0.056, 0.61, -0.682), "plain": (0.241, 0.432, -0.554)},
        'Spot_Shoulder_R': {"sick": (0.154, 0.802, -0.609), "plain": (0.17, 0.816, -0.53)},
        'Spot_Knee_L': {"sick": (-0.075, 0.245, -0.546), "plain": (-0.075, 0.245, -0.546)},
    },
    'Grandma': {
        'Spot_Belly': {"sick": (-0.053, 0.873, -0.7), "plain": (-0.055, 0.911, -0.69)},
        'Spot_Shoulder_L': {"sick": (-0.202, 1.181, -0.632), "plain": (-0.219, 1.218, -0.537)},
        'Spot_Head': {"sick": (0.124, 1.308, -0.873), "plain": (0.079, 1.478, -0.645)},
        'Spot_Knee_R': {"sick": (0.09, 0.365, -0.555), "plain": (0.09, 0.365, -0.555)},
        'Spot_Neck': {"sick": (0.096, 1.151, -0.609), "plain": (0.09, 1.18, -0.516)},
        'Spot_Hand_R': {"sick": (0.078, 0.88, -0.759), "plain": (0.32, 0.667, -0.567)},
        'Spot_Shoulder_R': {"sick": (0.205, 1.199, -0.643), "plain": (0.219, 1.218, -0.537)},
        'Spot_Knee_L': {"sick": (-0.09, 0.365, -0.555), "plain": (-0.09, 0.365, -0.555)},
    },
}
# The patient's head (its box, world metres) at the bake, per model and bSickMotion.
FACE_BOXES = {
    'ChubbyMan': {"sick": ((-0.185, 1.185, -1.0), (0.274, 1.434, -0.581)), "plain": ((-0.233, 1.284, -0.739), (0.233, 1.531, -0.309))},
    'TallWoman': {"sick": ((-0.17, 1.353, -0.927), (0.22, 1.58, -0.476)), "plain": ((-0.189, 1.33, -0.704), (0.189, 1.61, -0.337))},
    'OldMan': {"sick": ((-0.181, 1.201, -0.946), (0.258, 1.424, -0.581)), "plain": ((-0.221, 1.29, -0.75), (0.221, 1.518, -0.375))},
    'Kid': {"sick": ((-0.162, 0.73, -0.924), (0.222, 0.942, -0.52)), "plain": ((-0.194, 0.794, -0.753), (0.194, 1.012, -0.348))},
    'Grandma': {"sick": ((-0.202, 1.124, -0.92), (0.279, 1.376, -0.542)), "plain": ((-0.243, 1.192, -0.723), (0.243, 1.45, -0.344))},
}
# END MEASURED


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


def vec2(v, places=2):
    return '{"x":%s,"y":%s}' % (num(v[0], places), num(v[1], places))


def vec3(v, places=2):
    return '{"x":%s,"y":%s,"z":%s}' % (num(v[0], places), num(v[1], places), num(v[2], places))


def rest_spots(name):
    """Local rest translation of every Spot_* node of a model (what the poses keep)."""
    with open(os.path.join(MODELS_DIR, name + ".gltf"), encoding="utf-8") as f:
        nodes = json.load(f)["nodes"]
    return {n["name"]: tuple(n.get("translation", [0, 0, 0]))
            for n in nodes if n.get("name", "").startswith("Spot_")}


def plan(stage):
    """Model, spot and sick-motion flag of a stage: patients take turns, spots rotate."""
    mi = (stage - 1) % len(MODELS)
    turn = (stage - 1) // len(MODELS)
    if stage <= 10:
        spot = EASY_SPOTS[(turn + mi) % len(EASY_SPOTS)]
    else:
        i = (turn + 3 * mi) % len(SPOTS)
        while (MODELS[mi], SPOTS[i]) in HIDDEN:
            i = (i + 1) % len(SPOTS)
        spot = SPOTS[i]
    # The sick layer hunches the head over the neck and hides its spot: a stiff neck stands up.
    sick = stage % 4 != 0 and spot != "Spot_Neck"
    return MODELS[mi], spot, sick


def tier(stage):
    """Target spread on the panel (x, y) and close-up distance (m): wider and farther later."""
    if stage <= 10:
        return 0.5, 0.8, 1.0
    if stage <= 30:
        return 1.1, 1.8, 1.1
    return 1.7, 2.6, 1.25


def pose_fields(local, rng):
    swell = rng.range(1.35, 1.7)
    worse = swell + rng.range(0.6, 0.9)
    return [
        ("okPos", vec3(local, 3)),
        ("okRot", vec3((0, 0, 0))),
        ("okScale", vec3((HEALED, HEALED, HEALED))),
        ("sickPos", vec3(local, 3)),
        ("sickRot", vec3((0, 0, rng.range(-15, 15)))),
        ("sickScale", vec3((swell, swell, swell))),
        ("missPos", vec3(local, 3)),
        ("missRot", vec3((0, 0, rng.range(15, 30)))),
        ("missScale", vec3((worse, worse, worse))),
    ]


def record_text(stage, model, spot, sick, target, zoom, local, rng):
    fields = [
        ("stage", str(stage)),
        ("pathNumber", "0"),
        ("targetPosition", vec2(target)),
        ("bSickMotion", "true" if sick else "false"),
        ("zoomCamPos", vec3(zoom, 3)),
        ("charModel", json.dumps(model)),
        ("charController", json.dumps(model + "_Controller")),
        ("moveTime", num(3 + (stage % 4) * 0.5)),
        ("targetList", "[]"),
        ("trName", json.dumps(spot)),
    ] + pose_fields(local, rng)
    return "{" + ",".join('"%s":%s' % (k, v) for k, v in fields) + "}"


def circle_scale(stage):
    """The circle's scale once shrunk, as the game sets it for the stage."""
    scale = 2.0 - 0.05 * stage if stage <= 20 else 1.0 - 0.01 * (stage - 20)
    return max(scale, 0.7)


def target_limits(spot_at, face, dist, radius, m=FRAME_MARGIN):
    """The targets (x and y intervals) that keep the circle on screen, under the top panel,
    and the face on screen, clear of the top panel and the hint, at close-up distance `dist`.
    A world point p shows at (p - spot) * g + target * dist * g / 7.9, g = 7.9 / (p.z - spot.z + dist)."""
    xs = [-SCREEN_HALF[0] + radius + m, SCREEN_HALF[0] - radius - m]
    ys = [-SCREEN_HALF[1] + radius + m, TOP_PANEL_Y - radius - m]
    face_lo = (-SCREEN_HALF[0] + m, HINT_TOP_Y + m)
    face_hi = (SCREEN_HALF[0] - m, TOP_PANEL_Y - m)
    lo, hi = face
    # Taken at the head's middle depth (ears, cheeks, brow): the box's near face would make it
    # look far bigger than it shows.
    depths = ((lo[2] + hi[2]) / 2,) * 2
    for axis, bounds in ((0, xs), (1, ys)):
        depth = depths[axis] - spot_at[2] + dist
        if depth <= 0.05:
            return None
        g = PANEL_DEPTH / depth
        kg = dist / depth
        for c in (lo[axis], hi[axis]):
            rel = (c - spot_at[axis]) * g
            bounds[0] = max(bounds[0], (face_lo[axis] - rel) / kg)
            bounds[1] = min(bounds[1], (face_hi[axis] - rel) / kg)
    return xs, ys


def stage_text(stage, rests):
    rng = Lcg(stage)
    model, spot, sick = plan(stage)
    key = "sick" if sick else "plain"
    try:
        wx, wy, wz = BAKE_SPOTS[model][spot][key]
        face = FACE_BOXES[model][key]
    except KeyError:
        sys.exit("no measured place for %s %s (%s): run --measure first" % (model, spot, key))
    wy -= AIM_BELOW.get(spot, 0.0)
    sx, sy, dist = tier(stage)
    k = dist / PANEL_DEPTH
    # Low spots take the lower half of the panel, so the camera stays above the floor.
    y_max = min(sy, (wy - MIN_CAMERA_Y) / k, TARGET_Y_MAX.get(spot, sy))
    tx = round(rng.range(-sx, sx), 2)
    ty = round(rng.range(-sy, y_max) if y_max > -sy else -sy, 2)
    # Framing: the drawn target is moved (within the stage's spread where it can be) until the
    # face is on screen clear of the panels; where no target does it, the close-up backs off.
    # A steep view ray (a target far from the middle) meets the body in front of a low spot, so
    # backing off within the stage's spread comes before a target out to the sweep's limits.
    radius = CIRCLE_RADIUS * circle_scale(stage)
    chosen = None
    # A stage that frames its face already keeps its place (stages played by the tests stay).
    limits = target_limits((wx, wy, wz), face, dist, radius, 0.0)
    if limits and limits[0][0] <= tx <= limits[0][1] and limits[1][0] <= ty <= limits[1][1]:
        chosen = (tx, ty, dist)
    for spread in ((sx, sy), (SWEEP_LIMIT[0] - 0.05, SWEEP_LIMIT[1] - 0.05)):
        if chosen:
            break
        d = dist
        while chosen is None and d <= MAX_DISTANCE + 1e-9:
            limits = target_limits((wx, wy, wz), face, d, radius)
            if limits:
                xs, ys = limits
                ys[1] = min(ys[1], (wy - MIN_CAMERA_Y) / (d / PANEL_DEPTH), TARGET_Y_MAX.get(spot, ys[1]))
                bx = (max(xs[0], -spread[0]), min(xs[1], spread[0]))
                by = (max(ys[0], -spread[1]), min(ys[1], spread[1]))
                if bx[0] <= bx[1] - 0.02 and by[0] <= by[1] - 0.02:
                    # Rounded inwards, so the two places kept still lie inside.
                    cx = min(max(tx, bx[0] + 0.01), bx[1] - 0.01)
                    cy = min(max(ty, by[0] + 0.01), by[1] - 0.01)
                    chosen = (round(cx, 2), round(cy, 2), d)
            if chosen is None:
                d = round(d + 0.05, 2)
        if chosen:
            break
    if chosen is None:
        sys.exit("stage %d: no close-up frames %s's face with the %s" % (stage, model, spot))
    tx, ty, dist = chosen
    k = dist / PANEL_DEPTH
    # The view ray through the target, replayed from the close-up camera, meets the spot.
    zoom = (wx - tx * k, wy - ty * k, wz - dist)
    return record_text(stage, model, spot, sick, (tx, ty), zoom, rests[model][spot], rng)


def write_stages(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    rests = {m: rest_spots(m) for m in MODELS}
    for stage in range(1, MAX_STAGE + 1):
        path = os.path.join(out_dir, "Stage_%08d.json" % stage)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(stage_text(stage, rests))
    print("wrote %d stage files to %s" % (MAX_STAGE, out_dir))


# --- measuring --------------------------------------------------------------------------

SPOT_LINE = re.compile(r"^Stage_(\d{8})\.json .*spot \((-?[\d.]+), (-?[\d.]+), (-?[\d.]+)\)")
NUM = r"(-?[\d.]+)"
FACE_LINE = re.compile(r"^Stage_(\d{8})\.json .*face .* world \(%s, %s, %s\)-\(%s, %s, %s\)" % ((NUM,) * 6))


def probe_folder(probes, rests):
    """A data folder that is the game's own but for the stage files: one probe per entry."""
    root = tempfile.mkdtemp(prefix="pinsmith-measure-")
    for entry in os.listdir(ASSETS):
        if entry != "Resources":
            os.symlink(os.path.join(ASSETS, entry), os.path.join(root, entry))
    res = os.path.join(root, "Resources")
    os.makedirs(os.path.join(res, "StageFile"))
    for entry in os.listdir(os.path.join(ASSETS, "Resources")):
        if entry != "StageFile":
            os.symlink(os.path.join(ASSETS, "Resources", entry), os.path.join(res, entry))
    for i, (model, spot, sick) in enumerate(probes, start=1):
        text = record_text(i, model, spot, sick, (0, 0), (0, 0, 0), rests[model][spot], Lcg(i))
        with open(os.path.join(res, "StageFile", "Stage_%08d.json" % i), "w", encoding="utf-8") as f:
            f.write(text)
    return root


def measure(binary):
    rests = {m: rest_spots(m) for m in MODELS}
    combos = [(m, s, sick) for m in MODELS for s in SPOTS for sick in (True, False)]
    found = {}
    faces = {}
    # The play scene wraps stage numbers above MAX_STAGE, so probe in batches.
    for start in range(0, len(combos), MAX_STAGE):
        batch = combos[start:start + MAX_STAGE]
        folder = probe_folder(batch, rests)
        try:
            run = subprocess.run([binary, "check-stages", "--assets", folder],
                                 capture_output=True, text=True, timeout=600)
        finally:
            shutil.rmtree(folder)
        for line in run.stdout.splitlines():
            m = SPOT_LINE.match(line)
            if m and 1 <= int(m.group(1)) <= len(batch):
                model, spot, sick = batch[int(m.group(1)) - 1]
                found.setdefault(model, {}).setdefault(spot, {})["sick" if sick else "plain"] = \
                    tuple(float(m.group(i)) for i in (2, 3, 4))
            f = FACE_LINE.match(line)
            if f and 1 <= int(f.group(1)) <= len(batch):
                model, spot, sick = batch[int(f.group(1)) - 1]
                lo = tuple(float(f.group(i)) for i in (2, 3, 4))
                hi = tuple(float(f.group(i)) for i in (5, 6, 7))
                # The head moves a little with the pose of the spot: keep the box that holds them all.
                key = "sick" if sick else "plain"
                old = faces.setdefault(model, {}).get(key)
                if old:
                    lo = tuple(min(a, b) for a, b in zip(old[0], lo))
                    hi = tuple(max(a, b) for a, b in zip(old[1], hi))
                faces[model][key] = (lo, hi)
    missing = [c for c in combos if ("sick" if c[2] else "plain") not in found.get(c[0], {}).get(c[1], {})]
    missing += [(m, "face", k) for m in MODELS for k in ("sick", "plain") if k not in faces.get(m, {})]
    if missing:
        sys.exit("no place measured for %d probes, e.g. %s" % (len(missing), missing[0]))
    lines = ["BAKE_SPOTS = {"]
    for model in MODELS:
        lines.append("    %r: {" % model)
        for spot in SPOTS:
            p = found[model][spot]
            lines.append("        %r: {\"sick\": %r, \"plain\": %r}," % (spot, p["sick"], p["plain"]))
        lines.append("    },")
    lines.append("}")
    lines.append("# The patient's head (its box, world metres) at the bake, per model and bSickMotion.")
    lines.append("FACE_BOXES = {")
    for model in MODELS:
        lines.append("    %r: {\"sick\": %r, \"plain\": %r}," % (model, faces[model]["sick"], faces[model]["plain"]))
    lines.append("}")
    me = os.path.abspath(__file__)
    with open(me, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"(# BEGIN MEASURED\n).*?(# END MEASURED)", lambda m: m.group(1) + "\n".join(lines) + "\n" + m.group(2),
                  text, flags=re.S)
    with open(me, "w", encoding="utf-8") as f:
        f.write(text)
    print("measured %d spots; BAKE_SPOTS rewritten in %s" % (len(combos), me))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--measure":
        if len(sys.argv) < 3:
            sys.exit(__doc__)
        measure(sys.argv[2])
        return
    write_stages(sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUT)


if __name__ == "__main__":
    main()
