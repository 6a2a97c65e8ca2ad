#!/usr/bin/python3
"""Events per second the collector stores, on SQLite and on PostgreSQL (a server of its own,
fsync on, as a real one runs).

Batches of 50 events, as the game sends them, over kept-alive connections: one client posting
one batch after another (what one game sees), then many clients at once (what many players
make). Each figure is the events stored over the wall time from the first post to the last
answer; every answer must be a 200 counting its events as stored, and the stored total is
checked at the end.

  bench/collector_bench.py [--dir D] [--events N] [--clients C] [--backend sqlite|postgresql]
"""
import argparse
import asyncio
import ctypes
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "scripts"))
from scratch_postgres import ScratchPostgres, Unavailable  # noqa: E402

from aiohttp import ClientSession, TCPConnector  # noqa: E402

COLLECTOR = os.path.join(here, "..", "scripts", "collector.py")
PER_BATCH = 50


def die_with_parent():
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def start(db, folder):
    port_file = os.path.join(folder, "bench.port")
    if os.path.exists(port_file):
        os.remove(port_file)
    proc = subprocess.Popen([sys.executable, COLLECTOR, "--db", db, "--port", "0",
                             "--port-file", port_file, "--quiet"], stdout=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    for _ in range(600):
        if os.path.exists(port_file):
            with open(port_file) as f:
                return proc, int(f.read())
        if proc.poll() is not None:
            sys.exit("collector_bench: the collector ended at start")
        time.sleep(0.05)
    sys.exit("collector_bench: the collector did not start")


def batches(prefix, events):
    out = []
    for b in range(0, events, PER_BATCH):
        evs = [{"id": "%s-%07d" % (prefix, i), "source": "game", "name": "attempt", "stage": i % 200 + 1,
                "outcome": "win", "offsets": [-12, 7], "time": "2026-01-01T00:00:00.000Z"}
               for i in range(b, min(b + PER_BATCH, events))]
        out.append(json.dumps({"ids": [e["id"] for e in evs], "events": evs}).encode())
    return out


async def run(port, bodies, clients):
    url = "http://127.0.0.1:%d/events" % port
    queue = list(reversed(bodies))
    stored = 0

    async def client(session):
        nonlocal stored
        while queue:
            body = queue.pop()
            async with session.post(url, data=body, headers={"Content-Type": "application/json"}) as r:
                answer = await r.json()
                if r.status != 200:
                    raise SystemExit("collector_bench: answer %d %s" % (r.status, answer))
                stored += answer["stored"]

    async with ClientSession(connector=TCPConnector(limit=clients)) as session:
        t0 = time.perf_counter()
        await asyncio.gather(*(client(session) for _ in range(clients)))
        return stored, time.perf_counter() - t0


async def count(port):
    async with ClientSession() as session:
        async with session.get("http://127.0.0.1:%d/events" % port) as r:
            return len(await r.json())


def bench(name, db, folder, events, clients):
    proc, port = start(db, folder)
    try:
        rows = []
        total = 0
        for label, c in (("1 client", 1), ("%d clients" % clients, clients)):
            bodies = batches(label.replace(" ", ""), events)
            stored, seconds = asyncio.run(run(port, bodies, c))
            if stored != events:
                sys.exit("collector_bench: %s stored %d of %d" % (label, stored, events))
            total += stored
            rows.append((label, events / seconds))
        kept = asyncio.run(count(port))
        if kept != total:
            sys.exit("collector_bench: %d events kept, %d sent" % (kept, total))
        for label, rate in rows:
            print("%-11s %-12s %9.0f events/s" % (name, label, rate), flush=True)
    finally:
        proc.terminate()
        proc.wait(30)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--dir", help="where the SQLite file goes (a temporary folder by default)")
    ap.add_argument("--events", type=int, default=20000, help="events per run")
    ap.add_argument("--clients", type=int, default=32, help="clients at once in the second run")
    ap.add_argument("--backend", choices=("sqlite", "postgresql"), action="append")
    args = ap.parse_args()
    backends = args.backend or ["sqlite", "postgresql"]
    print("collector: batches of %d, %d events a run" % (PER_BATCH, args.events))
    with tempfile.TemporaryDirectory(dir=args.dir, prefix="collector-bench-") as folder:
        if "sqlite" in backends:
            bench("SQLite", os.path.join(folder, "bench.db"), folder, args.events, args.clients)
        if "postgresql" in backends:
            try:
                pg = ScratchPostgres(fsync=True).start()
            except Unavailable as e:
                print("PostgreSQL  skipped: %s" % e)
                return
            try:
                bench("PostgreSQL", pg.create_database("bench"), folder, args.events, args.clients)
            finally:
                pg.stop()


if __name__ == "__main__":
    main()
