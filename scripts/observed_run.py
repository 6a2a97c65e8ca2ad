#!/usr/bin/python3
"""The bot's human-like players against the collector on SQLite and on PostgreSQL, and the
observed funnel from each: the two funnel CSVs must be identical and agree with the bot's own
tally, and every play event must have arrived exactly once.

  scripts/observed_run.py [--bin build/pinsmith] [--players 1000] [--attempts 200]
                          [--lag 30] [--spread 40] [--patience 5] [--seed 1]
                          [--out build/observed] [--chart docs/observed.png]
                          [--kill] [--stores sqlite,postgresql]

Both runs go at once, each with its own collector (SQLite: a file under --out; PostgreSQL: a
throwaway server of its own, see scratch_postgres.py). The PostgreSQL store is read through the
collector's export (collector.py --export), the SQLite one directly. With --kill the SQLite run
is disturbed on purpose: its collector is killed (SIGKILL) and started again once the first
players are in, and the game itself is killed in the middle and its run started again from
the beginning; the funnel must still be the undisturbed PostgreSQL run's.

Exit 0 when everything agrees, 1 when not, 77 when PostgreSQL's server is not installed (after
the SQLite run passed), unless PINSMITH_NO_SKIP is set.
"""
import argparse
import csv
import io
import os
import re
import signal
import sqlite3
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from scratch_postgres import ScratchPostgres, Unavailable  # noqa: E402

COLLECTOR = os.path.join(HERE, "collector.py")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
WAIT = 60  # seconds for a collector to listen; only reached when something is wrong
TALLY = re.compile(r"^bot: stage (\d+): (\d+) players, (\d+) attempts, (\d+) wins, (\d+) first-try wins, (\d+) stopped$")
TOTAL = re.compile(r"^bot: (\d+) players, (\d+) attempts, (\d+) wins, ")


class Collector:
    def __init__(self, db, folder, name, port=0):
        self.db, self.folder, self.name = db, folder, name
        self.port_file = os.path.join(folder, name + ".port")
        self.proc = None
        self.start(port)

    def start(self, port=0):
        if os.path.exists(self.port_file):
            os.remove(self.port_file)
        self.proc = subprocess.Popen([PYTHON, COLLECTOR, "--db", self.db, "--port", str(port),
                                      "--port-file", self.port_file, "--quiet"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        end = time.monotonic() + WAIT
        while not os.path.exists(self.port_file):
            if self.proc.poll() is not None or time.monotonic() > end:
                raise RuntimeError("the %s collector did not start: %s" % (self.name, self.proc.stderr.read().decode()))
            time.sleep(0.05)
        with open(self.port_file) as f:
            self.port = int(f.read())
        self.url = "http://127.0.0.1:%d/events" % self.port

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(WAIT)


def crowd_args(a, folder):
    return [a.bin, "--headless", "--bot", str(a.attempts), "--players", str(a.players), "--lag", str(a.lag),
            "--spread", str(a.spread), "--patience", str(a.patience), "--seed", str(a.seed), "--prefs", folder]


def start_crowd(a, name, url, log):
    folder = os.path.join(a.out, name + "-stores")
    env = dict(os.environ, PINSMITH_COLLECTOR_URL=url)
    # With --kill the game's own log shows the sends that failed (appended to: a run started
    # again adds to it); a long run does without its millions of lines.
    extra = ["--log", os.path.join(a.out, "game-%s.log" % name)] if a.kill else []
    return subprocess.Popen(crowd_args(a, folder) + extra, stdout=open(log, "w"), stderr=subprocess.DEVNULL, env=env)


def lines_of(path):
    with open(path) as f:
        return f.read().splitlines()


def wait_for_line(path, pattern, proc):
    while proc.poll() is None:
        if os.path.exists(path) and any(re.match(pattern, l) for l in lines_of(path)):
            return True
        time.sleep(0.05)
    return False


def tally_of(lines):
    stages = {}
    total = None
    for l in lines:
        m = TALLY.match(l)
        if m:
            n = [int(x) for x in m.groups()]
            stages[n[0]] = dict(players=n[1], attempts=n[2], wins=n[3], first_try_wins=n[4], stopped=n[5])
        m = TOTAL.match(l)
        if m:
            total = [int(x) for x in m.groups()]
    return stages, total


def play_counts(db):
    c = sqlite3.connect("file:%s?mode=ro" % db, uri=True)
    try:
        rows = dict(c.execute("SELECT name, count(*) FROM events WHERE source = 'play' GROUP BY name").fetchall())
        installs = c.execute("SELECT count(DISTINCT json_extract(event, '$.values.install')) FROM events "
                             "WHERE source = 'play'").fetchone()[0]
    finally:
        c.close()
    return rows.get("play_attempt", 0), rows.get("play_session_end", 0), installs


def report(a, name, source, problems):
    csv_path = os.path.join(a.out, "funnel-%s.csv" % name)
    chart = os.path.join(a.out, "chart-%s.png" % name)
    r = subprocess.run([a.bin, "difficulty-report", "--observed", source, "--observed-csv", csv_path, "--out", chart],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        problems.append("%s: difficulty-report exited %d: %s" % (name, r.returncode, r.stderr.strip()[-400:]))
        return None, chart
    with open(csv_path) as f:
        return f.read(), chart


def check_against_tally(name, funnel_csv, lines, db, a, problems):
    stages, total = tally_of(lines)
    if total is None:
        problems.append("%s: the bot's run has no total line" % name)
        return
    rows = {int(r["stage"]): r for r in csv.DictReader(io.StringIO(funnel_csv))}
    if sorted(rows) != sorted(stages):
        problems.append("%s: the funnel has stages %s, the bot's tally %s" % (name, sorted(rows), sorted(stages)))
    for stage, t in sorted(stages.items()):
        r = rows.get(stage)
        if r is None:
            continue
        for key, want in t.items():
            if int(r[key]) != want:
                problems.append("%s: stage %d: %s %s in the funnel, %d in the bot's tally" % (name, stage, key, r[key], want))
        rate = "%.4f" % (t["wins"] / t["attempts"])
        if r["win_rate"] != rate:
            problems.append("%s: stage %d: win rate %s in the funnel, %s by the bot's tally" % (name, stage, r["win_rate"], rate))
    attempts, ends, installs = play_counts(db)
    if (attempts, ends, installs) != (total[1], a.players, a.players):
        problems.append("%s: the collector holds %d attempts, %d session ends of %d installs; the bot played %d attempts "
                        "of %d players" % (name, attempts, ends, installs, total[1], a.players))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bin", default="build/pinsmith")
    ap.add_argument("--players", type=int, default=1000)
    ap.add_argument("--attempts", type=int, default=200, help="most attempts of each player (--bot N)")
    ap.add_argument("--lag", type=float, default=30)
    ap.add_argument("--spread", type=float, default=40)
    ap.add_argument("--patience", type=float, default=5)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default="build/observed")
    ap.add_argument("--chart", help="copy the SQLite run's chart here")
    ap.add_argument("--kill", action="store_true", help="kill the SQLite run's collector and game on the way")
    ap.add_argument("--stores", default="sqlite,postgresql")
    a = ap.parse_args()
    stores = a.stores.split(",")
    os.makedirs(a.out, exist_ok=True)
    for name in ("sqlite", "postgresql"):
        if os.path.exists(os.path.join(a.out, "game-%s.log" % name)):
            os.remove(os.path.join(a.out, "game-%s.log" % name))
    problems = []
    started = time.monotonic()

    pg = None
    runs = {}  # name: (collector, crowd, log, db)
    try:
        if "postgresql" in stores:
            try:
                pg = ScratchPostgres().start()
            except Unavailable as e:
                print("observed_run: %s; PostgreSQL is skipped" % e)
                stores.remove("postgresql")
        if "sqlite" in stores:
            db = os.path.join(a.out, "collector.db")
            for suffix in ("", "-wal", "-shm"):
                if os.path.exists(db + suffix):
                    os.remove(db + suffix)
            col = Collector(db, a.out, "sqlite")
            log = os.path.join(a.out, "bot-sqlite.txt")
            runs["sqlite"] = [col, start_crowd(a, "sqlite", col.url, log), log, db]
        if pg:
            col = Collector(pg.create_database("events"), a.out, "postgresql")
            log = os.path.join(a.out, "bot-postgresql.txt")
            runs["postgresql"] = [col, start_crowd(a, "postgresql", col.url, log), log, None]

        if a.kill and "sqlite" in runs:
            col, crowd, log, db = runs["sqlite"]
            # The collector dies once the first player is in and comes back on the same port; the
            # players' sends fail meanwhile and go again.
            if wait_for_line(log, r"^bot: player 1 of ", crowd):
                col.kill()
                time.sleep(1.5)
                col.start(col.port)
                print("observed_run: killed the SQLite collector after player 1 and started it again 1.5 s later")
            else:
                print("observed_run: the SQLite run ended before its collector could be killed")
            # The game dies in the middle of a later player; the whole run starts again and
            # sends the same events (same ids), which the collector keeps once.
            middle = max(2, a.players // 2)
            if wait_for_line(log, r"^bot: player %d of " % middle, crowd):
                time.sleep(0.05)
                crowd.send_signal(signal.SIGKILL)
                crowd.wait()
                print("observed_run: killed the SQLite game after player %d; running it again" % middle)
                runs["sqlite"][1] = start_crowd(a, "sqlite", col.url, log)
            else:
                print("observed_run: the SQLite run ended before its game could be killed")

        for name, (col, crowd, log, db) in runs.items():
            rc = crowd.wait()
            if rc != 0:
                problems.append("%s: the bot's run exited %d" % (name, rc))
            col.stop()
            if name == "postgresql":
                export = os.path.join(a.out, "export-postgresql.db")
                r = subprocess.run([PYTHON, COLLECTOR, "--db", col.db, "--export", export],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                if r.returncode != 0:
                    problems.append("postgresql: the export failed: " + r.stderr.strip())
                    continue
                runs[name][3] = export
    finally:
        for col, crowd, _, _ in runs.values():
            if crowd.poll() is None:
                crowd.kill()
            col.stop()
        if pg:
            pg.stop()

    funnels = {}
    for name, (_, _, log, db) in runs.items():
        if db is None or not os.path.exists(db):
            continue
        funnel, chart = report(a, name, db, problems)
        if funnel is None:
            continue
        funnels[name] = funnel
        game_log = os.path.join(a.out, "game-%s.log" % name)
        if os.path.exists(game_log):
            failed_sends = sum("Outbox: the collector did not take" in l for l in lines_of(game_log))
            if failed_sends:
                print("observed_run: %s: %d sends failed on the way and went again" % (name, failed_sends))
        check_against_tally(name, funnel, lines_of(log), db, a, problems)
        stages, total = tally_of(lines_of(log))
        if total:
            print("observed_run: %s: %d players, %d attempts, %d wins on %d stages; funnel in %s, chart in %s"
                  % (name, total[0], total[1], total[2], len(stages), os.path.join(a.out, "funnel-%s.csv" % name), chart))
    if len(funnels) == 2 and funnels["sqlite"] != funnels["postgresql"]:
        problems.append("the funnel CSVs of SQLite and PostgreSQL differ")
    if a.chart and "sqlite" in funnels:
        with open(os.path.join(a.out, "chart-sqlite.png"), "rb") as src, open(a.chart, "wb") as dst:
            dst.write(src.read())

    for p in problems:
        print("FAIL: " + p)
    print("observed_run: %s in %.0f s" % ("FAILED" if problems else "the runs agree", time.monotonic() - started))
    if problems:
        return 1
    if "postgresql" not in funnels:
        return 1 if os.environ.get("PINSMITH_NO_SKIP") else 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
