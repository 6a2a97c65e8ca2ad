#!/usr/bin/env python3
"""Writes the animation controllers in assets/Controllers/.

- Patient_Base.json: the states, transitions and parameters every patient shares. Its clips are
  bare names (slots) that the per-patient overrides fill.
- <Model>_Controller.json for every patient model in assets/Models (a model with a walk_in clip):
  an override of Patient_Base that plays that model's clips of the same names.
- Hand_Controller.json: the needle hand.

Run from the repository root. Rewrites every file it owns; leaves other files alone.
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODELS = os.path.join(ROOT, "assets", "Models")
OUT = os.path.join(ROOT, "assets", "Controllers")

BASE_NAME = "Patient_Base"

# Cross-fade lengths, seconds.
WALK_FADE = 0.15
SETTLE_FADE = 0.2


def t(to, when=None, exit_time=None, duration=0.0):
    tr = {"to": to}
    if when:
        tr["when"] = when
    if exit_time is not None:
        tr["exitTime"] = exit_time
    if duration:
        tr["duration"] = duration
    return tr


def patient_base():
    # Leaving the idle, stop and reaction states for the walk-out or a reaction; "idle_loop" is
    # taken everywhere it can arrive so a late trigger is never left raised.
    to_idle = t("idle_loop", ["idle_loop"], duration=SETTLE_FADE)
    reaction = [t("win", ["reaction", "win"], duration=0.1), t("pain", ["reaction", "!win"], duration=0.1)]
    base = {
        "name": "Base",
        "default": "idle_loop",
        "states": [
            {"name": "idle_loop", "clip": "idle_loop", "loop": True,
             "transitions": [t("walk_in", ["walk_enter"], duration=WALK_FADE)] + reaction + [to_idle]},
            {"name": "walk_in", "clip": "walk_in", "loop": True,
             "transitions": [t("stop", ["walk_stop"], duration=0.1), t("stop", ["stop_walk"], duration=0.1)]},
            {"name": "stop", "clip": "stop", "loop": False,
             "transitions": reaction + [to_idle, t("idle_loop", exit_time=1.0, duration=SETTLE_FADE)]},
            {"name": "win", "clip": "win", "loop": False,
             "transitions": [to_idle, t("idle_loop", exit_time=1.0, duration=SETTLE_FADE)]},
            {"name": "pain", "clip": "pain", "loop": False,
             "transitions": [to_idle, t("idle_loop", exit_time=1.0, duration=SETTLE_FADE)]},
            {"name": "walk_out", "clip": "walk_out", "loop": True, "transitions": []},
            {"name": "sick4edit", "clip": "sick4edit", "loop": True,
             "transitions": [t("idle_loop", ["!sick4edit"], duration=SETTLE_FADE)]},
        ],
        "any": [
            t("walk_out", ["walk_out"], duration=WALK_FADE),
            t("walk_out", ["walk_out_force"], duration=WALK_FADE),
            t("sick4edit", ["sick4edit"], duration=SETTLE_FADE),
        ],
    }
    # Layer 1 bends the upper body over whatever layer 0 plays; a win relieves it.
    sick = {
        "name": "Sick",
        "weight": 0.0,
        "default": "sick",
        "states": [
            {"name": "sick", "clip": "sick", "loop": True, "transitions": [t("well", ["win"], duration=0.3)]},
            {"name": "well", "transitions": [t("sick", ["!win"], duration=0.3)]},
        ],
    }
    params = [{"name": n, "type": "trigger"} for n in
              ("walk_enter", "walk_stop", "stop_walk", "idle_loop", "walk_out", "reaction")]
    params += [{"name": n, "type": "bool", "default": False} for n in ("walk_out_force", "win", "sick4edit")]
    return {"parameters": params, "layers": [base, sick]}


def hand():
    return {
        "parameters": [{"name": n, "type": "trigger"} for n in ("move", "move_fail", "out")],
        "layers": [{
            "name": "Base",
            "default": "idle",
            "states": [
                # "out" while resting is taken and ignored, so it cannot cut a later shot short.
                {"name": "idle", "clip": "Hand/idle", "loop": True, "transitions": [t("idle", ["out"])]},
                {"name": "move", "clip": "Hand/move", "loop": False, "transitions": [t("out", ["out"])]},
                {"name": "move_fail", "clip": "Hand/move_fail", "loop": False, "transitions": [t("out", ["out"])]},
                {"name": "out", "clip": "Hand/out", "loop": False,
                 "transitions": [t("idle", exit_time=1.0, duration=0.1)]},
            ],
            # No cross-fade into the shot: the tip must arrive on time.
            "any": [t("move", ["move"]), t("move_fail", ["move_fail"])],
        }],
    }


def patient_models():
    names = []
    for f in sorted(os.listdir(MODELS)):
        if not f.endswith(".gltf"):
            continue
        with open(os.path.join(MODELS, f)) as fh:
            doc = json.load(fh)
        clips = {a.get("name") for a in doc.get("animations", [])}
        if "walk_in" in clips:
            names.append(f[:-5])
    return names


def write(name, doc):
    path = os.path.join(OUT, name + ".json")
    with open(path, "w") as fh:
        json.dump(doc, fh, indent=1)
        fh.write("\n")
    print("wrote", os.path.relpath(path, ROOT))


def main():
    os.makedirs(OUT, exist_ok=True)
    write(BASE_NAME, patient_base())
    models = patient_models()
    if not models:
        print("gen_controllers: no patient models in", MODELS, file=sys.stderr)
        return 1
    for m in models:
        write(m + "_Controller", {"base": BASE_NAME, "model": m})
    write("Hand_Controller", hand())
    return 0


if __name__ == "__main__":
    sys.exit(main())
