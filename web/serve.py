#!/usr/bin/env python3
"""Serves the browser build on 127.0.0.1 only, as a static host should: the MIME types the page
needs, the brotli or gzip copy the build made when the browser accepts it (Content-Encoding,
Vary: Accept-Encoding), content-hashed names cached for good, everything else revalidated."""
import argparse
import email.utils
import functools
import http.server
import os
import re
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".glb": "model/gltf-binary",
    ".ogg": "audio/ogg",
    ".ttf": "font/ttf",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".svg": "image/svg+xml",
    ".css": "text/css; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
}
# The build names files it means to be cached for good name.<12 hex digits>.ext.
HASHED = re.compile(r"\.[0-9a-f]{12}\.[A-Za-z0-9]+$")
IMMUTABLE = "public, max-age=31536000, immutable"
REVALIDATE = "no-cache"


def accepted(header):
    """Codings the Accept-Encoding header allows (q=0 refuses one)."""
    out = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = 1.0
        m = re.search(r"q\s*=\s*([0-9.]+)", params)
        if m:
            try:
                q = float(m.group(1))
            except ValueError:
                q = 0.0
        if name and q > 0:
            out.add(name.strip().lower())
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive: a phone pays the round trip once
    server_version = "pinsmith-serve"
    sys_version = ""

    def __init__(self, *args, directory, **kwargs):
        self.root = os.path.realpath(directory)
        super().__init__(*args, **kwargs)

    def resolve(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if path.endswith("/"):
            path += "index.html"
        full = os.path.realpath(os.path.join(self.root, path.lstrip("/")))
        if full != self.root and not full.startswith(self.root + os.sep):
            return None
        return full if os.path.isfile(full) else None

    def do_GET(self):
        self.answer(body=True)

    def do_HEAD(self):
        self.answer(body=False)

    def answer(self, body):
        full = self.resolve()
        if full is None or full.endswith((".br", ".gz")):
            return self.refuse(404, "not found")
        ext = os.path.splitext(full)[1].lower()
        send, coding = full, None
        codings = accepted(self.headers.get("Accept-Encoding"))
        for name, suffix in (("br", ".br"), ("gzip", ".gz")):
            if name in codings and os.path.isfile(full + suffix):
                send, coding = full + suffix, name
                break
        compressible = os.path.isfile(full + ".br") or os.path.isfile(full + ".gz")
        st = os.stat(send)
        etag = f'"{int(os.stat(full).st_mtime_ns):x}-{st.st_size:x}{"-" + coding if coding else ""}"'
        if self.headers.get("If-None-Match") == etag:
            self.send_response(304)
            self.common_headers(full, compressible, etag)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
        if coding:
            self.send_header("Content-Encoding", coding)
        self.send_header("Content-Length", str(st.st_size))
        self.send_header("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True))
        self.common_headers(full, compressible, etag)
        self.end_headers()
        if body:
            with open(send, "rb") as fh:
                while True:
                    block = fh.read(1 << 16)
                    if not block:
                        break
                    self.wfile.write(block)

    def common_headers(self, full, compressible, etag):
        self.send_header("Cache-Control", IMMUTABLE if HASHED.search(os.path.basename(full)) else REVALIDATE)
        self.send_header("ETag", etag)
        if compressible:
            self.send_header("Vary", "Accept-Encoding")
        self.send_header("X-Content-Type-Options", "nosniff")

    def refuse(self, code, text):
        data = f"{code} {text}\n".encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", REVALIDATE)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def log_message(self, fmt, *args):
        if os.environ.get("PINSMITH_SERVE_QUIET") != "1":
            super().log_message(fmt, *args)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("folder")
    ap.add_argument("--port", type=int, default=8765)
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.folder, "index.html")):
        sys.exit(f"serve: no index.html in {a.folder}; run make web")
    handler = functools.partial(Handler, directory=a.folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", a.port), handler) as httpd:
        httpd.daemon_threads = True
        print(f"Pinsmith: http://127.0.0.1:{httpd.server_address[1]}/", flush=True)
        try:
            httpd.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
