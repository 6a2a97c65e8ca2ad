#!/usr/bin/env python3
"""The browser's data (web/payload.py): the font subsets hold every glyph a shipped string
needs, the binary glTF holds the very bytes of the text glTF and passes the validator, and each
Ogg Vorbis sound passes ogginfo, lasts as long as its WAV and comes out the same every build."""
import base64
import glob
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
import xml.etree.ElementTree as ET

from fontTools.ttLib import TTFont

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "web"))
import payload  # noqa: E402

FONTS = ["/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"]


def shipped_strings():
    """What the game shows, gathered here on its own: word lists and captions from the XML
    files, stage numbers, and the text in the game's code outside the editor."""
    out = []
    for f in glob.glob(os.path.join(ROOT, "assets", "Resources", "XML", "*.xml")):
        for el in ET.parse(f).iter():
            out += [t for t in (el.text, el.tail) if t and t.strip()]
    out += [str(n) for n in range(0, 1000)]
    for f in glob.glob(os.path.join(ROOT, "src", "**", "*.*"), recursive=True):
        if os.sep + os.path.join("tools", "editor") + os.sep in f or not f.endswith((".cpp", ".h")):
            continue
        with open(f, encoding="utf-8") as fh:
            code = re.sub(r"//[^\n]*", "", fh.read())
        for body in re.findall(r'"((?:[^"\\\n]|\\.)*)"', code):
            # Characters written as universal names ("\u2699", a gear) are shown as themselves.
            out.append(re.sub(r"\\u([0-9a-fA-F]{4})|\\U([0-9a-fA-F]{8})",
                              lambda m: chr(int(m.group(1) or m.group(2), 16)), body))
    return out


def cmap(path):
    font = TTFont(path)
    return set(font.getBestCmap())


class FontSubsetTest(unittest.TestCase):
    def test_every_shipped_string_has_its_glyphs(self):
        text = payload.shown_text(ROOT)
        with tempfile.TemporaryDirectory() as d:
            for font in FONTS:
                out = os.path.join(d, os.path.basename(font))
                payload.subset_font(font, out, text)
                have = cmap(out)
                self.assertLess(os.path.getsize(out), os.path.getsize(font) / 4, "not cut down")
                for s in shipped_strings():
                    lacking = sorted({c for c in s if c.isprintable() and ord(c) not in have})
                    self.assertEqual(lacking, [], f"{os.path.basename(font)} lacks {lacking} for {s!r}")

    def test_text_from_data_and_code_is_kept_and_the_editor_left_out(self):
        with tempfile.TemporaryDirectory() as root:
            files = {
                "assets/Resources/XML/Words.xml": "<Root><level><words>Straße ½</words></level></Root>",
                "assets/Resources/StageFile/Stage_00000001.json": '{"caption": "Ça va"}',
                "src/scenes/Panel.cpp": 'auto t = "naïve";  // not shown: “quotes”\n',
                "src/scenes/Button.cpp": 'auto g = "\\u2699", d = "\\xe2\\x80\\xa6", q = "say \\"\\U0001F600\\"";\n',
                "src/tools/editor/Editor.cpp": 'auto e = "Ω";\n',
            }
            for rel, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w", encoding="utf-8") as fh:
                    fh.write(text)
            with tempfile.TemporaryDirectory() as d:
                out = os.path.join(d, "f.ttf")
                payload.subset_font(FONTS[0], out, payload.shown_text(root))
                have = cmap(out)
        for c in "ß½Çï09AZaz?!.,⚙…":
            self.assertIn(ord(c), have, c)
        for c in "Ω“é":
            self.assertNotIn(ord(c), have, c)


def chunks(glb):
    magic, version, length = struct.unpack_from("<III", glb, 0)
    at, out = 12, []
    while at < len(glb):
        size, kind = struct.unpack_from("<II", glb, at)
        out.append((kind, glb[at + 8:at + 8 + size]))
        at += 8 + size
    return magic, version, length, out


class BinaryGltfTest(unittest.TestCase):
    def test_each_model_keeps_its_bytes_and_passes_the_validator(self):
        models = sorted(glob.glob(os.path.join(ROOT, "assets", "Models", "*.gltf")))
        self.assertTrue(models)
        with tempfile.TemporaryDirectory() as d:
            written = []
            for path in models:
                with self.subTest(model=os.path.basename(path)):
                    with open(path, "rb") as fh:
                        text = fh.read()
                    glb = payload.gltf_to_glb(text)
                    magic, version, length, parts = chunks(glb)
                    self.assertEqual((magic, version, length), (0x46546C67, 2, len(glb)))
                    self.assertEqual([k for k, _ in parts], [0x4E4F534A, 0x004E4942])
                    doc, binary = json.loads(parts[0][1]), parts[1][1]
                    self.assertEqual(len(glb) % 4, 0)
                    self.assertEqual(doc["buffers"], [{"byteLength": len(binary)}])
                    old = json.loads(text)
                    blobs = [base64.b64decode(b["uri"].split(",", 1)[1]) for b in old["buffers"]]
                    for was, now in zip(old["bufferViews"], doc["bufferViews"]):
                        src = blobs[was["buffer"]]
                        start = was.get("byteOffset", 0)
                        self.assertEqual(binary[now["byteOffset"]:now["byteOffset"] + now["byteLength"]],
                                         src[start:start + was["byteLength"]])
                    self.assertEqual({k: v for k, v in doc.items() if k not in ("buffers", "bufferViews")},
                                     {k: v for k, v in old.items() if k not in ("buffers", "bufferViews")})
                    out = os.path.join(d, os.path.basename(path)[:-5] + ".glb")
                    with open(out, "wb") as fh:
                        fh.write(glb)
                    written.append(out)
            tool = os.path.join(ROOT, "tools", "gltf-validate")
            if not os.path.isdir(os.path.join(tool, "node_modules", "gltf-validator")):
                self.fail("the glTF validator is not installed; make test installs it")
            r = subprocess.run(["node", os.path.join(tool, "validate.mjs"), *written], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_a_buffer_outside_the_file_is_refused(self):
        doc = {"asset": {"version": "2.0"}, "buffers": [{"uri": "side.bin", "byteLength": 4}]}
        with self.assertRaises(SystemExit):
            payload.gltf_to_glb(json.dumps(doc).encode())


def ogg_samples(path):
    """Samples in an Ogg Vorbis file: the last page's granule position."""
    with open(path, "rb") as fh:
        data = fh.read()
    last = data.rfind(b"OggS")
    return struct.unpack_from("<q", data, last + 6)[0]


class OggVorbisTest(unittest.TestCase):
    def test_each_sound_keeps_its_length_and_encodes_the_same_twice(self):
        sounds = sorted(glob.glob(os.path.join(ROOT, "assets", "Sounds", "*.wav")))
        self.assertTrue(sounds)
        with tempfile.TemporaryDirectory() as d:
            for wav in sounds:
                with self.subTest(sound=os.path.basename(wav)):
                    first, second = os.path.join(d, "a.ogg"), os.path.join(d, "b.ogg")
                    payload.encode_ogg(wav, first)  # fails when ogginfo finds fault with it
                    payload.encode_ogg(wav, second)
                    with open(first, "rb") as a, open(second, "rb") as b:
                        self.assertEqual(a.read(), b.read(), "a new build would give a new file name")
                    with wave.open(wav) as w:
                        self.assertEqual(ogg_samples(first), w.getnframes())


if __name__ == "__main__":
    unittest.main()
