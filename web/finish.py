#!/usr/bin/env python3
"""Turns the linked program and the payload into the served folder: the program's files and
the later assets under content-hashed names (cached for good by browsers), files.json naming
them, index.html told those names and what to fetch at once when the game starts, and a brotli
and a gzip copy beside every file worth compressing.

  finish.py --link DIR --payload DIR --page web/index.html --out DIR
"""
import argparse
import glob
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess

PROGRAM = ["pinsmith.js", "pinsmith.wasm", "pinsmith.data"]
COMPRESS = (".html", ".js", ".mjs", ".wasm", ".data", ".json", ".glb", ".css", ".svg", ".webmanifest", ".txt", ".ttf")
ROOT_TYPES = (".html", ".js", ".mjs", ".wasm", ".data", ".json", ".webmanifest", ".png", ".ico", ".svg", ".css")
BUILD_DIRS = {"CMakeFiles", "link", "payload", "test"}
BUILD_FILES = {"compile_commands.json", "files.json"}
HASHED = re.compile(r"\.[0-9a-f]{12}(\.[A-Za-z0-9]+)$")


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as fh:
        for block in iter(lambda: fh.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()[:12]


def place_hashed(src, out, rel):
    """Copies src to out/<rel with its hash before the extension>; drops older hashed copies."""
    stem, ext = os.path.splitext(rel)
    name = f"{stem}.{digest(src)}{ext}"
    dst = os.path.join(out, name)
    for old in glob.glob(os.path.join(out, glob.escape(stem) + ".*" + ext)):
        if old != dst and HASHED.search(old[len(os.path.join(out, stem)):]):
            for f in (old, old + ".br", old + ".gz"):
                if os.path.exists(f):
                    os.remove(f)
    if not os.path.exists(dst):
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(src, dst)
    return name


def newer(a, b):
    return not os.path.exists(b) or os.path.getmtime(a) > os.path.getmtime(b)


def compress(path):
    if newer(path, path + ".br"):
        subprocess.run(["brotli", "-f", "-q", "11", "-o", path + ".br", path], check=True)
    if newer(path, path + ".gz"):
        with open(path, "rb") as fh:
            data = fh.read()
        with open(path + ".gz", "wb") as fh:
            fh.write(gzip.compress(data, 9, mtime=0))


def warm_up_names(loader):
    """The module's own (minified) names of the warm-up's entry, of malloc and of the memory:
    only the program's loader knows them, and the page's warm-up worker runs the module without
    the loader (web/warm.js)."""
    with open(loader, encoding="utf-8") as fh:
        text = fh.read()
    found = {}
    for key, pattern in (("run", r'Module\["_ps_warm_up"\]=Module\["asm"\]\["(\w+)"\]'),
                         ("malloc", r'Module\["_malloc"\]=Module\["asm"\]\["(\w+)"\]'),
                         ("memory", r'wasmMemory=Module\["asm"\]\["(\w+)"\]')):
        m = re.search(pattern, text)
        if not m:
            raise SystemExit(f"finish: the program's loader does not name the warm-up's {key}")
        found[key] = m.group(1)
    return found


def page(src, names):
    """index.html with the hashed names. Only the page's own modules are preloaded from the
    head (page.js and the four it imports, so none waits for page.js to be read first): the
    program, its data and the navigation library start once the loader has painted
    (payload.js), so the first paint never waits behind them."""
    with open(src, encoding="utf-8") as fh:
        html = fh.read()
    head = [f"<script>window.pinsmithFiles = {json.dumps(names, separators=(',', ':'))};</script>",
            '<link rel="modulepreload" href="page.js">',
            '<link rel="modulepreload" href="payload.js">',
            '<link rel="modulepreload" href="life.js">',
            '<link rel="modulepreload" href="tabs.js">',
            '<link rel="modulepreload" href="warm.js">']
    if "</head>" not in html:
        raise SystemExit("finish: index.html has no </head>")
    return html.replace("</head>", "\n".join(head) + "\n</head>", 1)


# Fetched at once when the page starts the game, beside pinsmith.js, which the page asks for
# itself; what it would ask for only once it is in.
def preloads(names):
    return [{"href": names["pinsmith.wasm"], "as": "fetch", "type": "application/wasm"},
            {"href": names["pinsmith.data"], "as": "fetch"}]


# The navigation library, beside nav.js: fetched once the program and its data are in, so it
# never shares the network with them; the boot screen is up meanwhile, and only a stage's set-up
# needs it.
# Only the compiled part: nav.js fetches the library's modules itself (it runs them from blob
# addresses, here and in a worker), and a preload of those was dropped by chromium under a
# throttled network with its cache off, failing the fetch that had been matched to it.
def nav_preloads():
    return [{"href": "nav/recast-navigation.wasm.wasm", "as": "fetch", "type": "application/wasm"}]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--link", required=True)
    ap.add_argument("--payload", required=True)
    ap.add_argument("--page", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    names = {f: place_hashed(os.path.join(a.link, f), a.out, f) for f in PROGRAM}
    with open(os.path.join(a.payload, "later.json")) as fh:
        later = json.load(fh)
    for entry in later:
        entry["url"] = place_hashed(os.path.join(a.payload, entry.pop("file")), a.out, "later/" + entry["path"].lstrip("/"))
    html = page(a.page, {**names, "later": later, "preload": preloads(names), "navPreload": nav_preloads(),
                         "warmUp": warm_up_names(os.path.join(a.link, "pinsmith.js"))})
    with open(os.path.join(a.out, "index.html"), "w", encoding="utf-8") as fh:
        fh.write(html)

    # Everything the build put there for the page, not CMake's and Ninja's own files.
    served = []
    for dirpath, dirs, files in os.walk(a.out):
        rel_dir = os.path.relpath(dirpath, a.out)
        if rel_dir == ".":
            dirs[:] = [d for d in dirs if d not in BUILD_DIRS and not d.startswith(".")]
        for f in files:
            if f.endswith((".br", ".gz")) or f.startswith(".") or f in BUILD_FILES:
                continue
            if rel_dir == "." and not f.endswith(ROOT_TYPES):
                continue
            served.append(os.path.normpath(os.path.join(rel_dir, f)))
    served.sort()
    manifest = {"program": names, "later": later, "files": served + ["files.json"]}
    with open(os.path.join(a.out, "files.json"), "w") as fh:
        json.dump(manifest, fh, indent=1)
    for rel in manifest["files"]:
        if rel.endswith(COMPRESS):
            compress(os.path.join(a.out, rel))


if __name__ == "__main__":
    main()
