#!/usr/bin/env bash
# Kill test: the bot plays on one store and is killed with SIGKILL, at random moments or right
# after one of its writes (--kill-after-write). After every kill the store must pass SQLite's
# integrity check, its progress must not have gone backwards, nothing the run had confirmed
# (read back after a result) may be lost, and the win string, stage and highest stage agree.
# Every new highest stage must be kept with its level event in the outbox, and a further set of
# runs dies right after such a win. KILL_RUNS sets the number of runs (default 50), KILL_SEED
# the shell's random seed.
set -u
bin="$1"
runs="${KILL_RUNS:-50}"
RANDOM="${KILL_SEED:-20261223}"
base=/dev/shm
[ -d "$base" ] && [ -w "$base" ] || base="${TMPDIR:-/tmp}"
tmp=$(mktemp -d "$base/pinsmith-kill.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
db="$tmp/prefs.db"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

# Prints the store's state: integrity, stage, highest stage, win string, and whether the outbox
# holds the level event of the highest stage (1, 0, or - with no highest stage).
inspect() {
  python3 - "$db" <<'PY'
import json, sqlite3, sys
try:
    c = sqlite3.connect(sys.argv[1])
    check = c.execute("PRAGMA integrity_check").fetchone()[0]
    try:
        rows = {k: (i, s) for k, i, s in c.execute("SELECT key, ival, sval FROM prefs")}
    except sqlite3.OperationalError:
        rows = {}  # killed before the first write made the table: nothing stored yet
    try:
        levels = {json.loads(e)["value"] for (e,) in c.execute("SELECT event FROM outbox WHERE name = 'fb_mobile_level_achieved'")}
    except sqlite3.OperationalError:
        levels = set()  # no outbox yet: no event was ever kept
except Exception as e:
    print("error", repr(e).replace(" ", "_"), "-", "-", "-", "-")
    sys.exit(0)
stage = rows.get("stage", (None, None))[0]
maxstage = rows.get("maxstage", (None, None))[0]
wins = rows.get("winstring", (None, None))[1]
event = "-" if not maxstage else ("1" if float(maxstage) in levels else "0")
print(check, stage if stage is not None else "-", maxstage if maxstage is not None else "-", wins if wins else "-", event)
PY
}

# A line of the bot confirming what it read back from the store after a result.
confirmed() { grep -E "bot: stored stage [0-9]+, highest stage [0-9]+, [0-9]+ stages won" "$1" | tail -1; }

fail=0
prevMax=0
prevWins=""
killedAfterWrite=0
killedAtRandom=0
killedAfterNewHighest=0
for run in $(seq 1 "$runs"); do
  log="$tmp/run-$run.log"
  seed=$RANDOM
  if [ $((run % 2)) -eq 0 ]; then
    # Right after the k-th durable write of this run: start-up, a stage set-up or a result.
    k=$((RANDOM % 5 + 1))
    how="after write $k"
    { "$bin" --headless --bot 100000 --seed "$seed" --prefs "$db" --log "$log" --kill-after-write "$k" > /dev/null 2> "$tmp/err.txt"; } 2> /dev/null
    rc=$?
    killedAfterWrite=$((killedAfterWrite + 1))
  else
    # At a random moment: 0.05 to 3 s of wall time into the run.
    delay=$(printf '%d.%02d' $((RANDOM % 3)) $((RANDOM % 95 + 5)))
    how="after ${delay} s"
    "$bin" --headless --bot 100000 --seed "$seed" --prefs "$db" --log "$log" > /dev/null 2> "$tmp/err.txt" &
    pid=$!
    sleep "$delay"
    kill -9 "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    rc=$?
    killedAtRandom=$((killedAtRandom + 1))
  fi
  problem=""
  [ "$rc" -eq 137 ] || problem="exit code $rc, not a kill ($(head -c 300 "$tmp/err.txt"))"
  ls "$db".damaged-* > /dev/null 2>&1 && problem="the store was moved aside"
  read -r check stage maxstage wins event < <(inspect)
  [ -z "$problem" ] && [ "$check" != "ok" ] && problem="integrity check: $check"
  if [ -z "$problem" ] && [ "$wins" != "-" ]; then
    # The three keys agree: one 0 or 1 per stage, the highest 1 is the highest stage won, the
    # stage is one of the list.
    highest=0
    for ((i = ${#wins}; i >= 1; i--)); do [ "${wins:i-1:1}" = 1 ] && { highest=$i; break; }; done
    [[ "$wins" =~ ^[01]+$ ]] || problem="win string '$wins' is not made of 0 and 1"
    [ -z "$problem" ] && [ -n "$prevWins" ] && [ ${#wins} -ne ${#prevWins} ] && problem="win string changed length"
    [ -z "$problem" ] && [ "$maxstage" != "$highest" ] && problem="highest stage $maxstage but the win string's highest win is $highest"
    [ -z "$problem" ] && { [ "$stage" = "-" ] || [ "$stage" -lt 1 ] || [ "$stage" -gt ${#wins} ]; } && problem="stage '$stage' is not a stage"
    # Never backwards: every earlier win is still there and the highest stage did not fall.
    for ((i = 1; i <= ${#prevWins}; i++)); do
      [ "${prevWins:i-1:1}" = 1 ] && [ "${wins:i-1:1}" != 1 ] && { problem="stage $i was won before this run and is lost"; break; }
    done
    [ -z "$problem" ] && [ "$maxstage" -lt "$prevMax" ] && problem="highest stage fell from $prevMax to $maxstage"
    # A new highest stage is kept with its level event, whatever moment the kill came at.
    [ -z "$problem" ] && [ "$event" = 0 ] && problem="highest stage $maxstage is kept without its level event"
    [ -z "$problem" ] && [ "$maxstage" -gt "$prevMax" ] && [ $((run % 2)) -eq 0 ] && killedAfterNewHighest=$((killedAfterNewHighest + 1))
    # What the run confirmed is kept.
    line=$(confirmed "$log")
    if [ -z "$problem" ] && [ -n "$line" ]; then
      read -r cMax cWon < <(sed -E 's/.*highest stage ([0-9]+), ([0-9]+) stages won.*/\1 \2/' <<< "$line")
      won=$(tr -cd 1 <<< "$wins" | wc -c)
      [ "$maxstage" -lt "$cMax" ] && problem="confirmed highest stage $cMax, stored $maxstage"
      [ "$won" -lt "$cWon" ] && problem="confirmed $cWon stages won, stored $won"
    fi
  elif [ -z "$problem" ] && [ "$prevWins" != "" ]; then
    problem="the progress is gone"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL: run $run (seed $seed, killed $how): $problem"
    fail=1
  fi
  [ "$maxstage" != "-" ] && prevMax=$maxstage
  [ "$wins" != "-" ] && prevWins=$wins
done

# A kill right after the write of a new highest stage: each run starts from a store whose next
# stage would be the highest won, and dies at its first durable write. That is the win (or,
# after a loss, the next stage's set-up); a win must be there with its level event, never alone.
wonAndKilled=0
winRuns=$((runs / 5 + 1))
for run in $(seq 1 "$winRuns"); do
  seed=$RANDOM
  stage=$((RANDOM % 40 + 2))
  rm -f "$db" "$db-journal"
  python3 - "$db" "$stage" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1]); s = int(sys.argv[2])
c.execute("CREATE TABLE prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, sval TEXT)")
c.executemany("INSERT INTO prefs VALUES(?,?,?,?)", [("stage", 0, s, None), ("maxstage", 0, s - 1, None),
              ("winstring", 1, 0, "1" * (s - 1) + "0" * (60 - s + 1))])
c.commit()
PY
  { "$bin" --headless --bot 100000 --seed "$seed" --prefs "$db" --log "$tmp/win.log" --kill-after-write 1 > /dev/null 2> "$tmp/err.txt"; } 2> /dev/null
  rc=$?
  read -r check _ maxstage _ event < <(inspect)
  problem=""
  [ "$rc" -eq 137 ] || problem="exit code $rc, not a kill ($(head -c 300 "$tmp/err.txt"))"
  [ -z "$problem" ] && [ "$check" != ok ] && problem="integrity check: $check"
  [ -z "$problem" ] && [ "$maxstage" -eq "$stage" ] && [ "$event" != 1 ] && problem="stage $stage won and kept without its level event"
  [ -z "$problem" ] && [ "$maxstage" -eq "$stage" ] && wonAndKilled=$((wonAndKilled + 1))
  if [ -n "$problem" ]; then
    echo "FAIL: win run $run (seed $seed, stage $stage, killed after its first write): $problem"
    fail=1
  fi
done

won=$(tr -cd 1 <<< "$prevWins" | wc -c)
echo "kill test: $runs runs ($killedAtRandom at random moments, $killedAfterWrite right after a write," \
  "$killedAfterNewHighest of them after a new highest stage), $winRuns killed at a stage that would be the highest" \
  "($wonAndKilled right after winning it)," \
  "highest stage $prevMax, $won stages won at the end, $([ $fail -eq 0 ] && echo "all clean" || echo "FAILURES above")"
exit $fail
