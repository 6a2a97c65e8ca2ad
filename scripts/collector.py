#!/usr/bin/env python3
"""A small event collector for the game's outbox (standard library only).

Takes batches posted as JSON ({"ids": [...], "events": [{"id": ..., ...}, ...]}) and keeps
each event once in its own SQLite file, by id: a batch sent again after a lost answer is
counted once. It can answer with errors on demand, to try the game's retries.

  scripts/collector.py --db events.db [--port 8765] [--port-file F]
                       [--fail N] [--fail-status 500] [--fail-after-store]

  POST /events                 a batch; 200 {"stored": n, "duplicates": m}
  GET  /events                 the stored events, oldest first, as a JSON list
  POST /control?fail=N[&status=S][&after_store=1]
                               the next N batches get status S (500 by default); with
                               after_store they are stored first, as if the answer got lost

It listens on 127.0.0.1 only.
"""
import argparse
import json
import os
import sqlite3
import sys
import threading
from datetime import datetime, timezone
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs, urlsplit

MAX_BODY = 1 << 20  # a batch of the game's is a few kilobytes


class Store:
    def __init__(self, path):
        self.db = sqlite3.connect(path, check_same_thread=False)
        self.db.execute("PRAGMA synchronous=FULL")
        self.db.execute(
            "CREATE TABLE IF NOT EXISTS events(id TEXT PRIMARY KEY, source TEXT, name TEXT, "
            "time TEXT, event TEXT NOT NULL, received TEXT NOT NULL)")
        self.db.execute(
            "CREATE TABLE IF NOT EXISTS batches(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
            "received TEXT NOT NULL, events INTEGER NOT NULL, status INTEGER NOT NULL)")
        self.db.commit()
        self.lock = threading.Lock()

    def add(self, events, status):
        now = datetime.now(timezone.utc).isoformat(timespec="milliseconds")
        stored = 0
        with self.lock:
            for e in events:
                cur = self.db.execute(
                    "INSERT OR IGNORE INTO events(id, source, name, time, event, received) "
                    "VALUES(?, ?, ?, ?, ?, ?)",
                    (e["id"], str(e.get("source", "")), str(e.get("name", "")),
                     str(e.get("time", "")), json.dumps(e, sort_keys=True), now))
                stored += cur.rowcount
            self.db.execute("INSERT INTO batches(received, events, status) VALUES(?, ?, ?)",
                            (now, len(events), status))
            self.db.commit()
        return stored

    def note_refused(self, count, status):
        now = datetime.now(timezone.utc).isoformat(timespec="milliseconds")
        with self.lock:
            self.db.execute("INSERT INTO batches(received, events, status) VALUES(?, ?, ?)",
                            (now, count, status))
            self.db.commit()

    def all(self):
        with self.lock:
            rows = self.db.execute("SELECT event FROM events ORDER BY rowid").fetchall()
        return [json.loads(r[0]) for r in rows]


class Failures:
    def __init__(self, count, status, after_store):
        self.lock = threading.Lock()
        self.set(count, status, after_store)

    def set(self, count, status, after_store):
        with self.lock:
            self.count, self.status, self.after_store = count, status, after_store

    def take(self):
        """(status, after_store) for the next batch; status None when it is to succeed."""
        with self.lock:
            if self.count <= 0:
                return None, False
            self.count -= 1
            return self.status, self.after_store


def parse_batch(raw):
    """The batch's events, or an error text."""
    try:
        batch = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        return None, "not JSON: %s" % e
    if not isinstance(batch, dict) or not isinstance(batch.get("events"), list):
        return None, "no events list"
    events = batch["events"]
    for e in events:
        if not isinstance(e, dict) or not isinstance(e.get("id"), str) or not e["id"]:
            return None, "an event without an id"
    ids = batch.get("ids")
    if ids is not None and ids != [e["id"] for e in events]:
        return None, "the ids do not match the events"
    return events, None


def make_handler(store, failures, quiet):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, fmt, *args):
            if not quiet:
                sys.stderr.write("collector: " + fmt % args + "\n")

        def reply(self, status, obj):
            body = json.dumps(obj).encode("utf-8")
            self.send_response(status)
            self.send_header("Access-Control-Allow-Origin", "*")  # the browser build's page may read it
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def read_body(self):
            try:
                n = int(self.headers.get("Content-Length", "0"))
            except ValueError:
                n = -1
            if n < 0 or n > MAX_BODY:
                return None
            return self.rfile.read(n)

        def do_OPTIONS(self):
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Access-Control-Allow-Methods", "GET, POST")
            self.send_header("Access-Control-Allow-Headers", "Content-Type")
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_GET(self):
            if urlsplit(self.path).path != "/events":
                return self.reply(404, {"error": "not found"})
            self.reply(200, store.all())

        def do_POST(self):
            url = urlsplit(self.path)
            raw = self.read_body()
            if raw is None:
                return self.reply(413, {"error": "body missing or too large"})
            if url.path == "/control":
                q = parse_qs(url.query)
                try:
                    count = int(q.get("fail", ["0"])[0])
                    status = int(q.get("status", ["500"])[0])
                except ValueError:
                    return self.reply(400, {"error": "fail and status are numbers"})
                failures.set(count, status, q.get("after_store", ["0"])[0] == "1")
                return self.reply(200, {"fail": count, "status": status})
            if url.path != "/events":
                return self.reply(404, {"error": "not found"})
            events, error = parse_batch(raw)
            if error:
                return self.reply(400, {"error": error})
            status, after_store = failures.take()
            if status is not None and not after_store:
                store.note_refused(len(events), status)
                return self.reply(status, {"error": "failing on demand"})
            before = len(events)
            stored = store.add(events, status or 200)
            if status is not None:
                return self.reply(status, {"error": "failing on demand (events kept)"})
            self.reply(200, {"stored": stored, "duplicates": before - stored})

    return Handler


def main():
    ap = argparse.ArgumentParser(description="Collects the game's outbox events on 127.0.0.1.")
    ap.add_argument("--db", required=True, help="SQLite file the events are kept in")
    ap.add_argument("--port", type=int, default=8765, help="0 picks a free port")
    ap.add_argument("--port-file", help="write the port here once listening")
    ap.add_argument("--fail", type=int, default=0, help="answer the first N batches with an error")
    ap.add_argument("--fail-status", type=int, default=500)
    ap.add_argument("--fail-after-store", action="store_true",
                    help="keep the failed batches' events (the answer is lost, not the batch)")
    ap.add_argument("--quiet", action="store_true")
    args = ap.parse_args()

    store = Store(args.db)
    failures = Failures(args.fail, args.fail_status, args.fail_after_store)
    server = HTTPServer(("127.0.0.1", args.port), make_handler(store, failures, args.quiet))
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.replace(args.port_file + ".tmp", args.port_file)
    print("collector: listening on http://127.0.0.1:%d/events, keeping events in %s" % (port, args.db),
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
