#!/usr/bin/python3
"""The collector as a service, on one backend: SQLite, or a PostgreSQL server of the test's own.

  collector_test.py COLLECTOR sqlite|postgresql

Slow or silent clients hold nothing up, many posts at once are all answered, bad bodies get a
clear 4xx (too large ones before they are read), ids are the key (same content: a duplicate;
other content: the first kept and a conflict counted), and a batch is answered 2xx only once
it is kept. Exit 77 (skipped) when PostgreSQL's server is not installed, unless
PINSMITH_NO_SKIP is set.
"""
import asyncio
import ctypes
import http.client
import json
import os
import resource
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import unittest

COLLECTOR = sys.argv[1] if len(sys.argv) > 1 else ""
BACKEND = sys.argv[2] if len(sys.argv) > 2 else "sqlite"
sys.path.insert(0, os.path.dirname(os.path.abspath(COLLECTOR)))

from scratch_postgres import ScratchPostgres, Unavailable  # noqa: E402

WAIT = 30  # seconds; generous, only ever reached when something is wrong

pg = None
tmp = None
made = 0


def new_db():
    global made
    made += 1
    if pg is not None:
        return pg.create_database("t%d" % made)
    return os.path.join(tmp, "t%d.db" % made)


def batch(*events):
    return json.dumps({"ids": [e["id"] for e in events], "events": list(events)}).encode()


def ev(id, **values):
    return dict(id=id, source="social", name="fb_mobile_level_achieved", **values)


def die_with_parent():
    """In the child: killed along with the test, even when the test itself is killed."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Collector:
    def __init__(self, db, *flags):
        self.db, self.flags = db, flags
        self.start()

    def start(self):
        port_file = os.path.join(tmp, "port")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.proc = subprocess.Popen([sys.executable, COLLECTOR, "--db", self.db, "--port", "0",
                                      "--port-file", port_file, "--quiet", *self.flags],
                                     stdout=subprocess.DEVNULL, preexec_fn=die_with_parent)
        for _ in range(WAIT * 20):
            if os.path.exists(port_file):
                with open(port_file) as f:
                    self.port = int(f.read())
                return
            if self.proc.poll() is not None:
                raise RuntimeError("the collector ended at start (%d)" % self.proc.returncode)
            try:
                self.proc.wait(0.05)
            except subprocess.TimeoutExpired:
                pass
        raise RuntimeError("the collector did not start listening")

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:  # stuck: the test fails, but leaves nothing running
            self.proc.kill()
            self.proc.wait()
            raise

    def request(self, method, path, body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=WAIT)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, json.loads(r.read() or b"null")
        finally:
            c.close()

    def post(self, body):
        return self.request("POST", "/events", body, {"Content-Type": "application/json"})

    def events(self):
        status, got = self.request("GET", "/events")
        assert status == 200, status
        return got

    def raw(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT)
        return s


def still_open(s):
    """True while the collector has neither answered on nor closed the socket."""
    s.setblocking(False)
    try:
        return s.recv(1, socket.MSG_PEEK) != b""  # data there: it answered; b"": closed
    except BlockingIOError:
        return True
    finally:
        s.setblocking(True)


def read_until_closed(s):
    s.settimeout(WAIT)
    got = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return got
        got += chunk


class CollectorTest(unittest.TestCase):
    def collector(self, *flags, db=None):
        c = Collector(db or new_db(), *flags)
        self.addCleanup(c.stop)
        return c

    def test_bad_bodies_get_a_clear_4xx_and_good_ones_still_go_through(self):
        deep_value = b'{"events":[{"id":"n","v":' + b"[" * 40 + b"]" * 40 + b"}]}"
        cases = [
            ("not JSON", b"{\"events\": [", 400, "not JSON"),
            ("200 KB of nesting", b"[" * 200_000, 400, "nested deeper than 32"),
            ("600 KB of an unclosed string of escaped quotes", b'{"events":["' + b'\\"' * 300_000, 400,
             "not JSON"),
            ("an event value nested 40 deep", deep_value, 400, "nested deeper than 32"),
            ("not UTF-8", b'{"events":[{"id":"\xff"}]}', 400, "not JSON"),
            ("NaN is no JSON number", b'{"events":[{"id":"x","v":NaN}]}', 400, "not JSON"),
            ("no events list", b'{"ids":[]}', 400, "no events list"),
            ("an event without an id", b'{"events":[{"name":"x"}]}', 400, "an event without an id"),
            ("an empty id", b'{"events":[{"id":""}]}', 400, "an event without an id"),
            ("an id of 201 characters", b'{"events":[{"id":"' + b"x" * 201 + b'"}]}', 400,
             "an id longer than 200 characters"),
            ("ids that are not the events'", b'{"ids":["a"],"events":[{"id":"b"}]}', 400,
             "the ids do not match the events"),
        ]
        c = self.collector()
        for name, body, status, error in cases:
            with self.subTest(name):
                got_status, got = c.post(body)
                self.assertEqual(got_status, status)
                self.assertIn(error, got["error"])
        # Brackets inside strings are text, not nesting.
        self.assertEqual(c.post(b'{"events":[{"id":"s","v":"' + b"[" * 100 + b'"}]}'),
                         (200, {"stored": 1, "duplicates": 0, "conflicts": 0}))
        self.assertEqual(c.events(), [{"id": "s", "v": "[" * 100}])

    def test_a_body_over_the_cap_is_refused_before_it_is_read(self):
        c = self.collector()
        # A declared 50 MB body: the 413 comes after the head alone, the body never sent.
        s = c.raw()
        s.sendall(b"POST /events HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                  b"Content-Length: 50000000\r\n\r\n{\"events\":[")
        self.assertTrue(read_until_closed(s).startswith(b"HTTP/1.1 413 "))
        s.close()
        # No length given: reading stops at the cap.
        s = c.raw()
        s.sendall(b"POST /events HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"[" * 65536
        answer = b""
        try:
            for _ in range(64):  # 4 MB at most; the answer comes after 1 MB
                s.sendall(b"%x\r\n%s\r\n" % (len(chunk), chunk))
        except (BrokenPipeError, ConnectionResetError):
            pass
        try:
            answer = read_until_closed(s)
        except ConnectionResetError:
            pass
        s.close()
        self.assertTrue(answer.startswith(b"HTTP/1.1 413 "), answer[:80])
        self.assertEqual(c.events(), [])

    def test_silent_and_slow_clients_do_not_hold_up_a_post(self):
        c = self.collector("--read-timeout", "300")
        silent = c.raw()
        half_head = c.raw()
        half_head.sendall(b"POST /events HTTP/1.1\r\nHost: x\r\n")
        half_body = c.raw()
        half_body.sendall(b"POST /events HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"ev")
        self.assertEqual(c.post(batch(ev("a"))), (200, {"stored": 1, "duplicates": 0, "conflicts": 0}))
        # The answer came while all three were still being waited on.
        for s in (silent, half_head, half_body):
            self.assertTrue(still_open(s))
            s.close()

    def test_a_connection_that_sends_too_slowly_or_stays_idle_is_closed(self):
        c = self.collector("--read-timeout", "1")
        silent = c.raw()
        half_head = c.raw()
        half_head.sendall(b"POST /events HTTP/1.1\r\nHost: x\r\n")
        half_body = c.raw()
        half_body.sendall(b"POST /events HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"ev")
        kept_alive = c.raw()
        kept_alive.sendall(b"GET /events HTTP/1.1\r\nHost: x\r\n\r\n")
        cases = [("silent", silent, b""), ("half a head", half_head, b"HTTP/1.1 408 "),
                 ("half a body", half_body, b"HTTP/1.1 408 "), ("idle after an answer", kept_alive,
                                                                 b"HTTP/1.1 200 ")]
        for name, s, starts in cases:
            with self.subTest(name):
                self.assertTrue(read_until_closed(s).startswith(starts))
                s.close()
        self.assertEqual(c.events(), [])

    def test_a_thousand_posts_at_once_are_all_answered_and_kept(self):
        c = self.collector()
        ids = ["e%04d" % i for i in range(1000)]

        async def post(id):
            r, w = await asyncio.open_connection("127.0.0.1", c.port)
            body = batch(ev(id))
            w.write(b"POST /events HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                    b"Connection: close\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body))
            await w.drain()
            answer = await r.read()
            w.close()
            return answer.split(b"\r\n", 1)[0]

        async def all_at_once():
            return await asyncio.wait_for(asyncio.gather(*(post(i) for i in ids)), WAIT * 4)

        lines = asyncio.run(all_at_once())
        self.assertEqual(set(lines), {b"HTTP/1.1 200 OK"})
        self.assertEqual(sorted(e["id"] for e in c.events()), ids)

    def test_ids_are_the_key_and_other_content_under_a_known_id_is_a_conflict(self):
        a, b, c_, d = ev("a", value=1), ev("b", value=2), ev("c", value=3), ev("d", value=4)
        steps = [
            ("new events", [a, b], {"stored": 2, "duplicates": 0, "conflicts": 0}),
            ("one again, one changed, one new", [a, ev("b", value=99), c_],
             {"stored": 1, "duplicates": 1, "conflicts": 1}),
            ("an id twice in one batch, changed", [d, ev("d", value=5)],
             {"stored": 1, "duplicates": 0, "conflicts": 1}),
            ("an id twice in one batch, the same", [d, d], {"stored": 0, "duplicates": 2, "conflicts": 0}),
        ]
        col = self.collector()
        for name, events, answer in steps:
            with self.subTest(name):
                self.assertEqual(col.post(batch(*events)), (200, answer))
        self.assertEqual(col.events(), [
            {"id": "a", "source": "social", "name": "fb_mobile_level_achieved", "value": 1},
            {"id": "b", "source": "social", "name": "fb_mobile_level_achieved", "value": 2},
            {"id": "c", "source": "social", "name": "fb_mobile_level_achieved", "value": 3},
            {"id": "d", "source": "social", "name": "fb_mobile_level_achieved", "value": 4},
        ])

    def test_a_batch_sent_again_after_a_failed_answer_is_kept_once(self):
        first = batch(ev("a"), ev("b"))
        modes = [
            # name, flags, control query, first status, the second answer
            ("answer lost after storing (flags)", ["--fail", "1", "--fail-after-store"], None, 500,
             {"stored": 0, "duplicates": 2, "conflicts": 0}),
            ("refused (flags)", ["--fail", "1", "--fail-status", "503"], None, 503,
             {"stored": 2, "duplicates": 0, "conflicts": 0}),
            ("answer lost after storing (control)", [], "/control?fail=1&status=502&after_store=1", 502,
             {"stored": 0, "duplicates": 2, "conflicts": 0}),
            ("refused (control)", [], "/control?fail=1", 500,
             {"stored": 2, "duplicates": 0, "conflicts": 0}),
        ]
        for name, flags, control, status, second in modes:
            with self.subTest(name):
                c = self.collector(*flags)
                if control:
                    self.assertEqual(c.request("POST", control)[0], 200)
                self.assertEqual(c.post(first)[0], status)
                self.assertEqual(c.post(first), (200, second))
                self.assertEqual([e["id"] for e in c.events()], ["a", "b"])

    def test_the_export_is_an_sqlite_copy_of_the_events_in_the_order_they_came(self):
        db = new_db()
        c = self.collector(db=db)
        self.assertEqual(c.post(batch(ev("z", value=1.0), ev("a", value=2.0)))[0], 200)
        self.assertEqual(c.post(batch(ev("m", value=3.0), ev("z", value=1.0)))[0], 200)
        c.stop()
        out = os.path.join(tmp, "export-%d.db" % made)
        r = subprocess.run([sys.executable, COLLECTOR, "--db", db, "--export", out],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("3 events", r.stdout)
        x = sqlite3.connect(out)
        rows = x.execute("SELECT id, source, name, json_extract(event, '$.value') FROM events ORDER BY rowid").fetchall()
        x.close()
        self.assertEqual(rows, [("z", "social", "fb_mobile_level_achieved", 1.0),
                                ("a", "social", "fb_mobile_level_achieved", 2.0),
                                ("m", "social", "fb_mobile_level_achieved", 3.0)])
        # A file that cannot be written: a clear line, no partial file.
        bad = os.path.join(tmp, "no-such-folder", "export.db")
        r = subprocess.run([sys.executable, COLLECTOR, "--db", db, "--export", bad],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("cannot write the export", r.stdout)
        self.assertFalse(os.path.exists(bad + ".part"))

    def test_an_answered_batch_outlives_a_kill_of_the_collector(self):
        c = self.collector()
        self.assertEqual(c.post(batch(ev("a"), ev("b")))[0], 200)
        c.stop(signal.SIGKILL)
        c.start()
        self.assertEqual([e["id"] for e in c.events()], ["a", "b"])
        self.assertEqual(c.post(batch(ev("b"), ev("c"))), (200, {"stored": 1, "duplicates": 1, "conflicts": 0}))

    def test_a_kill_under_load_loses_no_answered_batch_and_sending_all_again_doubles_none(self):
        c = self.collector()
        names = ["k%03d" % b for b in range(200)]
        bodies = {n: batch(*(ev("%s-%d" % (n, i)) for i in range(10))) for n in names}
        answered = []

        async def post(body):
            r, w = await asyncio.open_connection("127.0.0.1", c.port)
            try:
                w.write(b"POST /events HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                        b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
                await w.drain()
                return (await r.read()).split(b"\r\n", 1)[0]
            finally:
                w.close()

        async def flood():
            queue = list(names)

            async def client():
                while queue:
                    name = queue.pop()
                    try:
                        if await post(bodies[name]) == b"HTTP/1.1 200 OK":
                            answered.append(name)
                    except OSError:
                        continue  # the collector is gone
                    if len(answered) == 40:
                        c.proc.kill()  # with other posts in flight
            await asyncio.wait_for(asyncio.gather(*(client() for _ in range(16))), WAIT * 4)

        asyncio.run(flood())
        c.stop()
        c.start()
        kept = {e["id"] for e in c.events()}
        lost = [n for n in answered if "%s-0" % n not in kept or "%s-9" % n not in kept]
        self.assertEqual(lost, [], "answered 200 yet not kept")

        async def again():
            return await asyncio.wait_for(asyncio.gather(*(post(bodies[n]) for n in names)), WAIT * 4)
        self.assertEqual(set(asyncio.run(again())), {b"HTTP/1.1 200 OK"})
        self.assertEqual(sorted(e["id"] for e in c.events()),
                         sorted("%s-%d" % (n, i) for n in names for i in range(10)))

    @unittest.skipUnless(BACKEND == "postgresql", "the database server is one the test can stop")
    def test_no_2xx_while_the_database_is_down(self):
        c = self.collector()
        self.assertEqual(c.post(batch(ev("a")))[0], 200)
        pg.stop_server("fast")
        try:
            status, got = c.post(batch(ev("b")))
            self.assertEqual(status, 503)
            self.assertIn("not stored", got["error"])
        finally:
            pg.restart_server()
        self.assertEqual(c.post(batch(ev("b"))), (200, {"stored": 1, "duplicates": 0, "conflicts": 0}))
        self.assertEqual([e["id"] for e in c.events()], ["a", "b"])


def main():
    global pg, tmp
    if BACKEND not in ("sqlite", "postgresql") or not os.path.exists(COLLECTOR):
        sys.exit("usage: collector_test.py COLLECTOR sqlite|postgresql")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = 8192 if hard == resource.RLIM_INFINITY else min(hard, 8192)
    if soft < want:  # a thousand connections at once, on both ends
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))
    with tempfile.TemporaryDirectory() as t:
        tmp = t
        if BACKEND == "postgresql":
            try:
                pg = ScratchPostgres().start()
            except Unavailable as e:
                print("collector on PostgreSQL: skipped: %s" % e)
                sys.exit(1 if os.environ.get("PINSMITH_NO_SKIP") else 77)
        try:
            result = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:], exit=False).result
        finally:
            if pg is not None:
                pg.stop()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
