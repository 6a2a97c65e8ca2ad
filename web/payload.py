#!/usr/bin/env python3
"""Makes the browser's data from the game's: no READMEs, models as binary glTF, sounds as Ogg
Vorbis, the fonts cut down to the glyphs the game can show. What the first stage needs goes to
first/ (packed into the data package the program waits for); the other patients and the second
music track go to later/, fetched by the page in the order the stages need them, and listed in
later.json.

  payload.py --root REPO --font PATH... --out DIR
"""
import argparse
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

GLB_MAGIC = 0x46546C67
CHUNK_JSON = 0x4E4F534A
CHUNK_BIN = 0x004E4942
DATA_URI = re.compile(r"^data:[^;,]*;base64,(.*)$", re.S)

# Music no stage starts; it comes after every patient.
LATER_SOUNDS = ["bgm_02"]


def fail(msg):
    sys.exit(f"payload: {msg}")


def pad4(b, fill):
    return b + fill * (-len(b) % 4)


def gltf_to_glb(gltf_bytes):
    """One binary chunk holding every embedded buffer, bufferViews moved onto it."""
    doc = json.loads(gltf_bytes)
    blobs = []
    for i, buf in enumerate(doc.get("buffers", [])):
        m = DATA_URI.match(buf.get("uri", ""))
        if not m:
            fail(f"buffer {i} is not embedded; only embedded buffers are packed")
        data = base64.b64decode(m.group(1))
        if len(data) != buf.get("byteLength"):
            fail(f"buffer {i} holds {len(data)} bytes, byteLength says {buf.get('byteLength')}")
        blobs.append(data)
    offsets, binary = [], b""
    for data in blobs:
        offsets.append(len(binary))
        binary = pad4(binary + data, b"\0")
    for view in doc.get("bufferViews", []):
        view["byteOffset"] = view.get("byteOffset", 0) + offsets[view["buffer"]]
        view["buffer"] = 0
    if blobs:
        doc["buffers"] = [{"byteLength": len(binary)}]
    text = pad4(json.dumps(doc, separators=(",", ":")).encode(), b" ")
    chunks = struct.pack("<II", len(text), CHUNK_JSON) + text
    if blobs:
        chunks += struct.pack("<II", len(binary), CHUNK_BIN) + binary
    return struct.pack("<III", GLB_MAGIC, 2, 12 + len(chunks)) + chunks


STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPE = re.compile(r"\\(?:u([0-9a-fA-F]{4})|U([0-9a-fA-F]{8})|x([0-9a-fA-F]{1,2})|([0-7]{1,3})|(.))", re.S)
SIMPLE = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def literal_text(body):
    """What a C++ string literal's body says: escapes decoded (\\u2699 is a gear), \\x bytes taken
    as UTF-8."""
    out, at = bytearray(), 0
    for m in ESCAPE.finditer(body):
        out += body[at:m.start()].encode()
        u4, u8, hx, octal, other = m.groups()
        if u4 or u8:
            out += chr(int(u4 or u8, 16)).encode()
        elif hx:
            out.append(int(hx, 16))
        elif octal:
            out.append(int(octal, 8) & 0xFF)
        else:
            out += SIMPLE.get(other, other).encode()
        at = m.end()
    out += body[at:].encode()
    return out.decode("utf-8", errors="replace")


def shown_text(root):
    """Every character the game can put on screen: all printable ASCII (digits, stage numbers,
    UI), the data files' text and the string literals of the game's code (not the editor's,
    which the browser has not)."""
    chars = {chr(c) for c in range(0x20, 0x7F)}
    res = os.path.join(root, "assets", "Resources")
    for dirpath, _, files in os.walk(res):
        for f in files:
            if f.endswith((".xml", ".json", ".txt")):
                with open(os.path.join(dirpath, f), encoding="utf-8") as fh:
                    chars.update(fh.read())
    src = os.path.join(root, "src")
    editor = os.path.join(src, "tools", "editor")
    for dirpath, _, files in os.walk(src):
        if dirpath == editor or dirpath.startswith(editor + os.sep):
            continue
        for f in files:
            if f.endswith((".cpp", ".h")):
                with open(os.path.join(dirpath, f), encoding="utf-8") as fh:
                    for m in STRING.finditer(fh.read()):
                        chars.update(literal_text(m.group(1)))
    return "".join(sorted(c for c in chars if c.isprintable() or c == " "))


def subset_font(src, dst, text):
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as t:
        t.write(text)
    try:
        subprocess.run(["pyftsubset", src, f"--text-file={t.name}", f"--output-file={dst}",
                        "--no-hinting", "--layout-features=kern", "--notdef-outline"], check=True)
    finally:
        os.unlink(t.name)


def encode_ogg(wav, ogg):
    # Quality 3 of 10: about 50 kbit/s for these mono 22 kHz files, clean for short loops. A
    # serial number from the name, not a random one: the same sound gives the same file, so its
    # content hash (and the data package's) only changes when the sound does.
    serial = zlib.crc32(os.path.basename(wav).encode()) & 0x7FFFFFFF
    subprocess.run(["oggenc", "-Q", "-q", "3", "--serial", str(serial), "-o", ogg, wav], check=True)
    check = subprocess.run(["ogginfo", ogg], capture_output=True, text=True)
    if check.returncode != 0 or "WARNING" in check.stdout or "ERROR" in check.stdout:
        fail(f"ogginfo rejects {ogg}:\n{check.stdout}{check.stderr}")


def stage_patients(root):
    """Patients in the order stages first bring them on."""
    folder = os.path.join(root, "assets", "Resources", "StageFile")
    order = []
    for f in sorted(os.listdir(folder)):
        m = re.match(r"^Stage_(\d+)\.json$", f)
        if not m:
            continue
        try:
            with open(os.path.join(folder, f), encoding="utf-8") as fh:
                name = json.load(fh).get("charModel")
        except (OSError, ValueError, AttributeError):
            continue
        if isinstance(name, str) and name not in order:
            order.append(name)
    return order


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", required=True)
    ap.add_argument("--font", action="append", default=[])
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    assets = os.path.join(a.root, "assets")
    first, later = os.path.join(a.out, "first"), os.path.join(a.out, "later")
    for d in (first, later):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)

    patients = stage_patients(a.root)
    later_models = patients[1:]
    later_rel = [f"Models/{m}.glb" for m in later_models] + [f"Sounds/{s}.ogg" for s in LATER_SOUNDS]

    for dirpath, _, files in os.walk(assets):
        rel_dir = os.path.relpath(dirpath, assets)
        for f in sorted(files):
            if f.lower().startswith("readme"):
                continue
            src = os.path.join(dirpath, f)
            rel = os.path.normpath(os.path.join(rel_dir, f))
            stem, ext = os.path.splitext(rel)
            if ext == ".gltf":
                rel = stem + ".glb"
            elif ext == ".wav":
                rel = stem + ".ogg"
            dst = os.path.join(later if rel in later_rel else first, "assets", rel)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            if ext == ".gltf":
                with open(src, "rb") as fh:
                    glb = gltf_to_glb(fh.read())
                with open(dst, "wb") as fh:
                    fh.write(glb)
            elif ext == ".wav":
                encode_ogg(src, dst)
            else:
                shutil.copyfile(src, dst)

    text = shown_text(a.root)
    for font in a.font:
        dst = os.path.join(first, "fonts", os.path.basename(font))
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        subset_font(font, dst, text)

    listing = []
    for rel in later_rel:
        path = os.path.join(later, "assets", rel)
        if os.path.isfile(path):
            listing.append({"path": "/assets/" + rel, "file": "later/assets/" + rel, "bytes": os.path.getsize(path)})
    with open(os.path.join(a.out, "later.json"), "w") as fh:
        json.dump(listing, fh, indent=1)


if __name__ == "__main__":
    main()
