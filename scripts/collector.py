#!/usr/bin/python3
"""The event collector for the game's outbox: a small asynchronous service (Debian's aiohttp).

Takes batches posted as JSON ({"ids": [...], "events": [{"id": ..., ...}, ...]}) and keeps
each event once, by id, in SQLite (a file; the default) or PostgreSQL (a postgresql:// address).
It answers 2xx only once a batch is committed, so a batch sent again after a lost answer is
counted once; an id that comes again with other content keeps the first and counts a conflict.
It can answer with errors on demand, to try the game's retries.

  scripts/collector.py --db events.db|postgresql://user@host/db [--port 8766] [--port-file F]
                       [--fail N] [--fail-status 500] [--fail-after-store]
                       [--max-body BYTES] [--read-timeout SECONDS]
  scripts/collector.py --db events.db|postgresql://... --export FILE
                               copies the stored events into a new SQLite file and exits

  POST /events                 a batch; 200 {"stored": n, "duplicates": m, "conflicts": k}
  GET  /events                 the stored events, oldest first, as a JSON list
  POST /control?fail=N[&status=S][&after_store=1]
                               the next N batches get status S (500 by default); with
                               after_store they are stored first, as if the answer got lost

It listens on 127.0.0.1 only.
"""
import argparse
import asyncio
import contextlib
import json
import os
import re
import resource
import signal
import sqlite3
import sys
from concurrent.futures import ThreadPoolExecutor
from datetime import datetime, timezone
from urllib.parse import urlsplit

try:
    from aiohttp import web
except ImportError:
    # Debian's packages live in Debian's interpreter; another python3 first on PATH lacks them.
    system = "/usr/bin/python3"
    if os.path.exists(system) and os.path.realpath(sys.executable) != os.path.realpath(system) \
            and not os.environ.get("PINSMITH_COLLECTOR_REEXEC"):
        os.environ["PINSMITH_COLLECTOR_REEXEC"] = "1"
        os.execv(system, [system] + sys.argv)
    sys.exit("collector: needs python3-aiohttp (scripts/install-deps installs it)")

MAX_BODY = 1 << 20     # a batch of the game's is a few kilobytes
MAX_DEPTH = 32         # an event is a flat record with the odd nested value
MAX_ID = 200           # the game's ids are 32 hex digits
READ_TIMEOUT = 10.0    # for a request to arrive whole, and for an idle kept-alive connection
GROUP = 256            # batches committed together at most


def now_text():
    return datetime.now(timezone.utc).isoformat(timespec="milliseconds")


# --- the batch ---------------------------------------------------------------------------

# A string runs to its closing quote or to the end of the text, so the scan never starts again
# inside one (an unclosed string of escaped quotes would otherwise cost quadratic time).
_BRACKETS = re.compile(rb'"(?:[^"\\]|\\[\s\S])*(?:"|\\?\Z)|[\[\]{}]')


def too_deep(raw, limit):
    """Whether JSON text nests deeper than limit; strings skipped, stops at the first excess."""
    depth = 0
    for m in _BRACKETS.finditer(raw):
        c = m.group()
        if c in (b"[", b"{"):
            depth += 1
            if depth > limit:
                return True
        elif c in (b"]", b"}"):
            depth -= 1
    return False


def _no_constant(name):
    raise ValueError("%s is not JSON" % name)


def parse_batch(raw, max_depth=MAX_DEPTH):
    """[(event, its stored text)], or an error text."""
    if too_deep(raw, max_depth):
        return None, "nested deeper than %d" % max_depth
    try:
        batch = json.loads(raw.decode("utf-8"), parse_constant=_no_constant)
    except (UnicodeDecodeError, ValueError, RecursionError) as e:
        return None, "not JSON: %s" % e
    if not isinstance(batch, dict) or not isinstance(batch.get("events"), list):
        return None, "no events list"
    events = batch["events"]
    for e in events:
        if not isinstance(e, dict) or not isinstance(e.get("id"), str) or not e["id"]:
            return None, "an event without an id"
        if len(e["id"]) > MAX_ID:
            return None, "an id longer than %d characters" % MAX_ID
    ids = batch.get("ids")
    if ids is not None and ids != [e["id"] for e in events]:
        return None, "the ids do not match the events"
    return [(e, json.dumps(e, sort_keys=True)) for e in events], None


def classify(items, known):
    """Splits each batch's events into new, duplicate and conflicting ones.

    items: [(events or None for a refused batch, status, count)]; known: id -> stored text of
    the ids already kept (grows with the new ones, so a batch can repeat an id of its own).
    Returns (event rows to insert, conflict rows, batch rows, per item counts or None)."""
    now = now_text()
    new_rows, conflict_rows, batch_rows, counts = [], [], [], []
    for events, status, count in items:
        batch_rows.append((now, count, status))
        if events is None:
            counts.append(None)
            continue
        stored = duplicates = conflicts = 0
        for e, text in events:
            first = known.get(e["id"])
            if first is None:
                known[e["id"]] = text
                new_rows.append((e["id"], str(e.get("source", "")), str(e.get("name", "")),
                                 str(e.get("time", "")), text, now))
                stored += 1
            elif first == text:
                duplicates += 1
            else:
                conflict_rows.append((e["id"], text, now))
                conflicts += 1
        counts.append({"stored": stored, "duplicates": duplicates, "conflicts": conflicts})
    return new_rows, conflict_rows, batch_rows, counts


# --- where events are kept ---------------------------------------------------------------

class SqliteStore:
    """One connection, used from one thread, so the event loop never waits on the disk."""

    def __init__(self, path):
        self.path = path
        self.pool = ThreadPoolExecutor(max_workers=1, thread_name_prefix="sqlite")
        self.db = None

    def describe(self):
        return self.path

    async def _call(self, fn, *args):
        return await asyncio.get_running_loop().run_in_executor(self.pool, fn, *args)

    async def open(self):
        await self._call(self._open)

    def _open(self):
        # Transactions are begun by hand (BEGIN IMMEDIATE), so the ids looked up stay unclaimed
        # by another writer on the same file until the commit.
        self.db = sqlite3.connect(self.path, check_same_thread=False, isolation_level=None)
        self.db.execute("PRAGMA journal_mode=WAL")
        self.db.execute("PRAGMA synchronous=FULL")
        self.db.execute("PRAGMA busy_timeout=5000")
        with self._transaction():
            self.db.execute(
                "CREATE TABLE IF NOT EXISTS events(id TEXT PRIMARY KEY, source TEXT, name TEXT, "
                "time TEXT, event TEXT NOT NULL, received TEXT NOT NULL)")
            self.db.execute(
                "CREATE TABLE IF NOT EXISTS batches(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                "received TEXT NOT NULL, events INTEGER NOT NULL, status INTEGER NOT NULL)")
            self.db.execute(
                "CREATE TABLE IF NOT EXISTS conflicts(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                "id TEXT NOT NULL, event TEXT NOT NULL, received TEXT NOT NULL)")

    @contextlib.contextmanager
    def _transaction(self):
        self.db.execute("BEGIN IMMEDIATE")
        try:
            yield
        except BaseException:
            self.db.execute("ROLLBACK")
            raise
        self.db.execute("COMMIT")

    async def write(self, items):
        return await self._call(self._write, items)

    def _write(self, items):
        ids = list({e["id"] for events, _, _ in items if events for e, _ in events})
        with self._transaction():  # one for the whole group
            known = {}
            for i in range(0, len(ids), 500):
                chunk = ids[i:i + 500]
                known.update(self.db.execute(
                    "SELECT id, event FROM events WHERE id IN (%s)" % ",".join("?" * len(chunk)),
                    chunk).fetchall())
            new_rows, conflict_rows, batch_rows, counts = classify(items, known)
            self.db.executemany("INSERT INTO events(id, source, name, time, event, received) "
                                "VALUES(?, ?, ?, ?, ?, ?)", new_rows)
            self.db.executemany("INSERT INTO conflicts(id, event, received) VALUES(?, ?, ?)",
                                conflict_rows)
            self.db.executemany("INSERT INTO batches(received, events, status) VALUES(?, ?, ?)",
                                batch_rows)
        return counts

    async def all(self):
        return await self._call(
            lambda: [r[0] for r in self.db.execute("SELECT event FROM events ORDER BY rowid")])

    async def rows(self):
        return await self._call(lambda: self.db.execute(
            "SELECT id, source, name, time, event, received FROM events ORDER BY rowid").fetchall())

    async def close(self):
        if self.db is not None:
            await self._call(self.db.close)
        self.pool.shutdown()


class PostgresStore:
    """asyncpg; a connection for writing and one for reading, made again after a failure."""

    def __init__(self, url):
        self.url = url
        self.conns = {}

    def describe(self):
        u = urlsplit(self.url)  # no password in the log
        return "%s://%s%s" % (u.scheme, u.hostname or "", (":%d" % u.port) if u.port else "") + u.path

    async def _conn(self, role):
        import asyncpg
        c = self.conns.get(role)
        if c is None or c.is_closed():
            # command_timeout: a stuck server costs a 503, not a post waiting for ever.
            c = self.conns[role] = await asyncpg.connect(self.url, timeout=READ_TIMEOUT,
                                                         command_timeout=3 * READ_TIMEOUT)
        return c

    async def _using(self, role, fn):
        try:
            return await fn(await self._conn(role))
        except Exception:
            c = self.conns.pop(role, None)
            if c is not None:
                c.terminate()
            raise

    async def open(self):
        async def create(c):
            await c.execute(
                "CREATE TABLE IF NOT EXISTS events(seq BIGSERIAL, id TEXT PRIMARY KEY, source TEXT, "
                "name TEXT, time TEXT, event TEXT NOT NULL, received TEXT NOT NULL);"
                "CREATE INDEX IF NOT EXISTS events_seq ON events(seq);"
                "CREATE TABLE IF NOT EXISTS batches(seq BIGSERIAL PRIMARY KEY, received TEXT NOT NULL, "
                "events INTEGER NOT NULL, status INTEGER NOT NULL);"
                "CREATE TABLE IF NOT EXISTS conflicts(seq BIGSERIAL PRIMARY KEY, id TEXT NOT NULL, "
                "event TEXT NOT NULL, received TEXT NOT NULL)")
        await self._using("write", create)

    async def write(self, items):
        async def run(c):
            ids = list({e["id"] for events, _, _ in items if events for e, _ in events})
            async with c.transaction():
                # Another collector on the same database waits here, so the counts hold.
                await c.execute("LOCK TABLE events IN SHARE ROW EXCLUSIVE MODE")
                # A join with the ids, not "= ANY": that scanned the whole table once it grew.
                known = {r["id"]: r["event"] for r in await c.fetch(
                    "SELECT e.id, e.event FROM unnest($1::text[]) AS k(id) JOIN events e ON e.id = k.id",
                    ids)}
                new_rows, conflict_rows, batch_rows, counts = classify(items, known)
                # Whole columns as arrays: one statement per table, however many rows.
                if new_rows:
                    await c.execute(
                        "INSERT INTO events(id, source, name, time, event, received) SELECT * FROM "
                        "unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[])",
                        *map(list, zip(*new_rows)))
                if conflict_rows:
                    await c.execute("INSERT INTO conflicts(id, event, received) SELECT * FROM "
                                    "unnest($1::text[], $2::text[], $3::text[])", *map(list, zip(*conflict_rows)))
                await c.execute("INSERT INTO batches(received, events, status) SELECT * FROM "
                                "unnest($1::text[], $2::int[], $3::int[])", *map(list, zip(*batch_rows)))
            return counts
        return await self._using("write", run)

    async def all(self):
        async def run(c):
            return [r["event"] for r in await c.fetch("SELECT event FROM events ORDER BY seq")]
        return await self._using("read", run)

    async def rows(self):
        async def run(c):
            return [tuple(r) for r in await c.fetch(
                "SELECT id, source, name, time, event, received FROM events ORDER BY seq")]
        return await self._using("read", run)

    async def close(self):
        for c in self.conns.values():
            await c.close()
        self.conns.clear()


def open_store(address):
    if address.startswith(("postgresql://", "postgres://")):
        try:
            import asyncpg  # noqa: F401
        except ImportError:
            sys.exit("collector: a PostgreSQL address needs python3-asyncpg (scripts/install-deps installs it)")
        return PostgresStore(address)
    return SqliteStore(address)


class Writer:
    """Commits the batches waiting together: one commit (one disk flush) for many posts."""

    def __init__(self, store):
        self.store = store
        self.queue = asyncio.Queue()
        self.task = None

    def start(self):
        self.task = asyncio.get_running_loop().create_task(self._run())

    async def put(self, events, status, count):
        done = asyncio.get_running_loop().create_future()
        await self.queue.put(((events, status, count), done))
        return await done

    async def _run(self):
        while True:
            group = [await self.queue.get()]
            while len(group) < GROUP and not self.queue.empty():
                group.append(self.queue.get_nowait())
            try:
                counts = await self.store.write([item for item, _ in group])
            except Exception as e:  # nothing of the group is kept; each post hears so
                for _, done in group:
                    if not done.done():
                        done.set_exception(e)
                continue
            for (_, done), c in zip(group, counts):
                if not done.done():
                    done.set_result(c)

    async def stop(self):
        if self.task:
            self.task.cancel()
            try:
                await self.task
            except asyncio.CancelledError:
                pass


class Failures:
    def __init__(self, count, status, after_store):
        self.set(count, status, after_store)

    def set(self, count, status, after_store):
        self.count, self.status, self.after_store = count, status, after_store

    def take(self):
        """(status, after_store) for the next batch; status None when it is to succeed."""
        if self.count <= 0:
            return None, False
        self.count -= 1
        return self.status, self.after_store


# --- the connection guard ----------------------------------------------------------------

class Guard(asyncio.Protocol):
    """Wraps aiohttp's connection handler with a deadline: from the connection's start, and from
    each answer, a request has READ_TIMEOUT to arrive whole, or the connection is closed (after
    a 408 if part of one came). One slow or silent client holds nothing but its own socket."""

    live = {}  # transport -> guard, for the request handler to find its connection's guard

    def __init__(self, inner, timeout):
        self.inner, self.timeout = inner, timeout
        self.transport = None
        self.timer = None
        self.partial = False
        self.last = False

    def arm(self, last=False):
        """From now, a request has the timeout to arrive; last: none is to come, only a close."""
        self.disarm()
        self.partial = False
        self.last = last
        if self.transport is not None:
            self.timer = asyncio.get_running_loop().call_later(self.timeout, self._expire)

    def disarm(self):
        if self.timer is not None:
            self.timer.cancel()
            self.timer = None

    def _expire(self):
        self.timer = None
        if self.transport is None or self.transport.is_closing():
            return
        if self.partial and not self.last:
            self.transport.write(b"HTTP/1.1 408 Request Timeout\r\nConnection: close\r\n"
                                 b"Content-Length: 0\r\n\r\n")
        self.transport.close()

    def connection_made(self, transport):
        self.transport = transport
        Guard.live[transport] = self
        self.arm()
        self.inner.connection_made(transport)

    def connection_lost(self, exc):
        self.disarm()
        Guard.live.pop(self.transport, None)
        self.transport = None
        self.inner.connection_lost(exc)

    def data_received(self, data):
        self.partial = True
        self.inner.data_received(data)

    def eof_received(self):
        return self.inner.eof_received()

    def pause_writing(self):
        self.inner.pause_writing()

    def resume_writing(self):
        self.inner.resume_writing()


# --- the service -------------------------------------------------------------------------

def make_app(store, writer, failures, max_body, read_timeout, quiet):
    def reply(status, obj):
        # The browser build's page may read the answer.
        return web.json_response(obj, status=status, headers={"Access-Control-Allow-Origin": "*"})

    def refuse(status, error):
        resp = reply(status, {"error": error})
        resp.force_close()  # what is left of the body is not read
        return resp

    async def read_body(request):
        """The body, or an answer: nothing is read past max_body."""
        if request.content_length is not None and request.content_length > max_body:
            return None, refuse(413, "body over %d bytes" % max_body)
        chunks = []

        async def rest():
            size = 0
            while True:
                chunk = await request.content.read(65536)
                if not chunk:
                    return True
                size += len(chunk)
                if size > max_body:
                    return False
                chunks.append(chunk)

        try:
            if not await asyncio.wait_for(rest(), read_timeout):
                return None, refuse(413, "body over %d bytes" % max_body)
        except asyncio.TimeoutError:
            return None, refuse(408, "the body did not arrive within %g s" % read_timeout)
        except ConnectionError:  # the client went away mid-body; nobody reads this
            return None, refuse(400, "the connection closed before the body was whole")
        return b"".join(chunks), None

    @web.middleware
    async def guarded(request, handler):
        guard = Guard.live.get(request.transport)
        if guard is not None:
            guard.disarm()  # the head is in; the body has its own deadline
        try:
            resp = await handler(request)
        except web.HTTPException as e:
            resp = reply(e.status, {"error": e.reason})
        if not quiet:
            sys.stderr.write("collector: %s %s %d\n" % (request.method, request.path, resp.status))
        if guard is not None:
            # Armed again once this answer is written, for the next request on the connection.
            asyncio.get_running_loop().call_soon(guard.arm, resp.keep_alive is False)
        return resp

    async def options(request):
        return web.Response(status=204, headers={
            "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Methods": "GET, POST",
            "Access-Control-Allow-Headers": "Content-Type"})

    async def get_events(request):
        try:
            rows = await store.all()
        except Exception as e:
            return reply(503, {"error": "cannot read the store: %s" % e})
        body = "[" + ",".join(rows) + "]"
        return web.Response(text=body, content_type="application/json",
                            headers={"Access-Control-Allow-Origin": "*"})

    async def post_events(request):
        raw, answer = await read_body(request)
        if answer is not None:
            return answer
        events, error = parse_batch(raw)
        if error:
            return reply(400, {"error": error})
        status, after_store = failures.take()
        try:
            if status is not None and not after_store:
                await writer.put(None, status, len(events))
                return reply(status, {"error": "failing on demand"})
            counts = await writer.put(events, status or 200, len(events))
        except Exception as e:
            sys.stderr.write("collector: cannot store a batch: %s\n" % e)
            return reply(503, {"error": "not stored: %s" % e})
        if status is not None:
            return reply(status, {"error": "failing on demand (events kept)"})
        return reply(200, counts)

    async def control(request):
        raw, answer = await read_body(request)
        if answer is not None:
            return answer
        q = request.query
        try:
            count = int(q.get("fail", "0"))
            status = int(q.get("status", "500"))
        except ValueError:
            return reply(400, {"error": "fail and status are numbers"})
        if not 100 <= status <= 599:
            return reply(400, {"error": "status is an HTTP status"})
        failures.set(count, status, q.get("after_store", "0") == "1")
        return reply(200, {"fail": count, "status": status})

    async def not_found(request):
        return reply(404, {"error": "not found"})

    # client_max_size: aiohttp's own cap, for anything that reads the body another way.
    app = web.Application(middlewares=[guarded], client_max_size=max_body)
    app.router.add_route("OPTIONS", "/{tail:.*}", options)
    app.router.add_get("/events", get_events)
    app.router.add_post("/events", post_events)
    app.router.add_post("/control", control)
    app.router.add_route("*", "/{tail:.*}", not_found)
    return app


async def serve(args):
    store = open_store(args.db)
    try:
        await store.open()
    except Exception as e:
        sys.exit("collector: cannot open %s: %s" % (store.describe(), e))
    writer = Writer(store)
    writer.start()
    failures = Failures(args.fail, args.fail_status, args.fail_after_store)
    app = make_app(store, writer, failures, args.max_body, args.read_timeout, args.quiet)
    # lingering_time: after an early answer (a 413) what the client still sends is read and
    # dropped this long, so it sees the answer rather than a reset, then the connection closes.
    runner = web.AppRunner(app, access_log=None, keepalive_timeout=args.read_timeout,
                           lingering_time=min(1.0, args.read_timeout), handle_signals=False)
    await runner.setup()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: Guard(runner.server(), args.read_timeout),
                                      "127.0.0.1", args.port, backlog=4096, reuse_address=True)
    port = server.sockets[0].getsockname()[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.replace(args.port_file + ".tmp", args.port_file)
    print("collector: listening on http://127.0.0.1:%d/events, keeping events in %s"
          % (port, store.describe()), flush=True)
    stop = asyncio.Event()
    for sig in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    server.close()
    await runner.shutdown()
    await runner.cleanup()
    await writer.stop()
    await store.close()


async def export(args):
    """Copies the stored events, in the order they arrived, into a new SQLite file with the
    collector's own events table, so one reader (difficulty-report --observed) takes either store."""
    store = open_store(args.db)
    try:
        await store.open()
        rows = await store.rows()
    except Exception as e:
        sys.exit("collector: cannot read %s: %s" % (store.describe(), e))
    finally:
        with contextlib.suppress(Exception):
            await store.close()
    part = args.export + ".part"
    with contextlib.suppress(FileNotFoundError):
        os.remove(part)
    try:
        db = sqlite3.connect(part, isolation_level=None)
        db.execute("BEGIN")
        db.execute("CREATE TABLE events(id TEXT PRIMARY KEY, source TEXT, name TEXT, "
                   "time TEXT, event TEXT NOT NULL, received TEXT NOT NULL)")
        db.executemany("INSERT INTO events(id, source, name, time, event, received) VALUES(?, ?, ?, ?, ?, ?)", rows)
        db.execute("COMMIT")
        db.close()
        os.replace(part, args.export)
    except (sqlite3.Error, OSError) as e:
        with contextlib.suppress(OSError):
            os.remove(part)
        sys.exit("collector: cannot write the export %s: %s" % (args.export, e))
    print("collector: %d events from %s exported to %s" % (len(rows), store.describe(), args.export), flush=True)


def main():
    ap = argparse.ArgumentParser(description="Collects the game's outbox events on 127.0.0.1.")
    ap.add_argument("--db", required=True,
                    help="SQLite file the events are kept in, or a postgresql:// address")
    ap.add_argument("--port", type=int, default=8766, help="0 picks a free port")
    ap.add_argument("--port-file", help="write the port here once listening")
    ap.add_argument("--fail", type=int, default=0, help="answer the first N batches with an error")
    ap.add_argument("--fail-status", type=int, default=500)
    ap.add_argument("--fail-after-store", action="store_true",
                    help="keep the failed batches' events (the answer is lost, not the batch)")
    ap.add_argument("--max-body", type=int, default=MAX_BODY, help="larger bodies get 413")
    ap.add_argument("--read-timeout", type=float, default=READ_TIMEOUT,
                    help="seconds a request may take to arrive, and an idle connection may stay")
    ap.add_argument("--quiet", action="store_true")
    ap.add_argument("--export", metavar="FILE",
                    help="write the stored events to this SQLite file (a copy of the events table) and exit")
    args = ap.parse_args()
    if args.export:
        asyncio.run(export(args))
        return
    if args.max_body <= 0 or args.read_timeout <= 0:
        ap.error("--max-body and --read-timeout are positive")
    # A socket for each client at once; the default soft limit is often 1024.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = 65536 if hard == resource.RLIM_INFINITY else min(hard, 65536)
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
