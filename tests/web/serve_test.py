#!/usr/bin/env python3
"""web/serve.py as a static host: the precompressed copy the browser accepts, the right types,
caching by name, revalidation, nothing outside the folder, one connection for many requests."""
import gzip
import http.client
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
HASHED = "pinsmith.0123456789ab.wasm"


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        files = {
            "index.html": b"<!doctype html><title>t</title>",
            "index.html.br": b"BR-INDEX",
            "index.html.gz": gzip.compress(b"<!doctype html><title>t</title>"),
            HASHED: b"\0asm-raw",
            HASHED + ".br": b"BR-WASM",
            HASHED + ".gz": b"GZ-WASM",
            "page.js": b"export {};",
            "page.js.gz": b"GZ-PAGE",
            "later/song.ogg": b"OggS-song",
            "secret.txt": b"no",
        }
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(d, name)), exist_ok=True)
            with open(os.path.join(d, name), "wb") as fh:
                fh.write(data)
        cls.proc = subprocess.Popen([sys.executable, os.path.join(ROOT, "web", "serve.py"), d, "--port", "0"],
                                    stdout=subprocess.PIPE, text=True, env={**os.environ, "PINSMITH_SERVE_QUIET": "1"})
        line = cls.proc.stdout.readline()
        cls.port = int(line.rsplit(":", 1)[1].strip("/\n"))

    @classmethod
    def tearDownClass(cls):
        cls.proc.kill()
        cls.proc.wait()
        cls.proc.stdout.close()
        cls.dir.cleanup()

    def get(self, path, headers=None, conn=None):
        c = conn or http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        c.request("GET", path, headers=headers or {})
        r = c.getresponse()
        body = r.read()
        if conn is None:
            c.close()
        return r, body

    def test_answers(self):
        immutable, revalidate = "public, max-age=31536000, immutable", "no-cache"
        cases = [
            # path, Accept-Encoding, status, type, coding, cache, vary, body
            ("/", "gzip, deflate, br", 200, "text/html; charset=utf-8", "br", revalidate, True, b"BR-INDEX"),
            ("/" + HASHED, "gzip", 200, "application/wasm", "gzip", immutable, True, b"GZ-WASM"),
            ("/" + HASHED, "br;q=0, gzip", 200, "application/wasm", "gzip", immutable, True, b"GZ-WASM"),
            ("/" + HASHED, "", 200, "application/wasm", None, immutable, True, b"\0asm-raw"),
            ("/" + HASHED, "identity", 200, "application/wasm", None, immutable, True, b"\0asm-raw"),
            ("/page.js", "br", 200, "text/javascript; charset=utf-8", None, revalidate, True, b"export {};"),
            ("/page.js", "gzip", 200, "text/javascript; charset=utf-8", "gzip", revalidate, True, b"GZ-PAGE"),
            ("/later/song.ogg", "br, gzip", 200, "audio/ogg", None, revalidate, False, b"OggS-song"),
            ("/index.html.br", "br", 404, None, None, None, False, None),
            ("/missing.js", "br", 404, None, None, None, False, None),
            ("/%2e%2e/%2e%2e/etc/passwd", "", 404, None, None, None, False, None),
            ("/later/../../" + os.path.basename(self.dir.name) + "/secret.txt", "", 200, "text/plain; charset=utf-8",
             None, revalidate, False, b"no"),
        ]
        for path, accept, status, ctype, coding, cache, vary, body in cases:
            with self.subTest(path=path, accept=accept):
                r, got = self.get(path, {"Accept-Encoding": accept})
                self.assertEqual(r.status, status)
                if status != 200:
                    continue
                self.assertEqual(r.getheader("Content-Type"), ctype)
                self.assertEqual(r.getheader("Content-Encoding"), coding)
                self.assertEqual(r.getheader("Cache-Control"), cache)
                self.assertEqual(r.getheader("Vary") == "Accept-Encoding", vary)
                self.assertEqual(r.getheader("Content-Length"), str(len(body)))
                self.assertEqual(got, body)

    def test_a_file_not_changed_is_not_sent_again(self):
        r, _ = self.get("/page.js", {"Accept-Encoding": "gzip"})
        tag = r.getheader("ETag")
        again, body = self.get("/page.js", {"Accept-Encoding": "gzip", "If-None-Match": tag})
        self.assertEqual(again.status, 304)
        self.assertEqual(body, b"")
        # The other coding is another representation: a different tag.
        other, body = self.get("/page.js", {"If-None-Match": tag})
        self.assertEqual(other.status, 200)
        self.assertEqual(body, b"export {};")

    def test_one_connection_serves_many_requests(self):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            for path in ("/", "/page.js", "/missing", "/" + HASHED):
                r, _ = self.get(path, {"Accept-Encoding": "br"}, conn=c)
                self.assertIn(r.status, (200, 404))
                self.assertFalse(r.will_close, path)
        finally:
            c.close()


if __name__ == "__main__":
    unittest.main()
