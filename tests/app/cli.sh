#!/usr/bin/env bash
# The game binary's command line: determinism, the time-stamped log, and exit code 2 for bad input.
set -u
bin="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }
# The integer stored under a key of a store, or nothing.
stored() { python3 -c 'import sqlite3,sys; r=sqlite3.connect(sys.argv[1]).execute("SELECT ival FROM prefs WHERE key=?", (sys.argv[2],)).fetchone(); print(r[0] if r else "")' "$1" "$2"; }

printf '# two taps\n0.5 tap\n1.0 tap 100 200\n' > "$tmp/taps.txt"
"$bin" --headless --seconds 2 --script "$tmp/taps.txt" --seed 7 --prefs "$tmp/a.db" > "$tmp/run1.txt" 2>&1
rc1=$?
"$bin" --headless --seconds 2 --script "$tmp/taps.txt" --seed 7 --prefs "$tmp/b.db" > "$tmp/run2.txt" 2>&1
check "headless run exits 0" '[ $rc1 -eq 0 ]'
check "same flags, script and seed give the same log" 'cmp -s "$tmp/run1.txt" "$tmp/run2.txt"'
check "log lines carry the real time" 'grep -qE "^\[[0-9]+\.[0-9]{3}\] " "$tmp/run1.txt"'

"$bin" --no-such-flag > /dev/null 2> "$tmp/err.txt"; rc=$?
check "unknown flag exits 2" '[ $rc -eq 2 ]'
check "unknown flag says so in one line" 'grep -q "unknown flag" "$tmp/err.txt"'
"$bin" --headless --seconds abc > /dev/null 2>&1; rc=$?
check "malformed --seconds exits 2" '[ $rc -eq 2 ]'
"$bin" --headless --stage 0 > /dev/null 2>&1; rc=$?
check "stage 0 exits 2" '[ $rc -eq 2 ]'
"$bin" --headless --stage 123456789 > /dev/null 2> "$tmp/err.txt"; rc=$?
check "a stage beyond the limit exits 2" '[ $rc -eq 2 ]'
check "and the message names the limit" 'grep -q "from 1 to 100000000" "$tmp/err.txt"'
"$bin" --headless --seconds 0.5 --stage 100000000 --prefs "$tmp/limit.db" > /dev/null 2>&1; rc=$?
check "the highest stage number is taken" '[ $rc -eq 0 ]'

printf '1.0 tap\n0.5 tap\n' > "$tmp/order.txt"
"$bin" --headless --seconds 1 --script "$tmp/order.txt" --prefs "$tmp/c.db" > /dev/null 2> "$tmp/err.txt"; rc=$?
check "out-of-order script exits 2" '[ $rc -eq 2 ]'
check "the error names the line" 'grep -q "line 2" "$tmp/err.txt"'
printf '0.5 wiggle\n' > "$tmp/bad.txt"
"$bin" --headless --seconds 1 --script "$tmp/bad.txt" --prefs "$tmp/c.db" > /dev/null 2>&1; rc=$?
check "unknown script event exits 2" '[ $rc -eq 2 ]'
"$bin" --headless --seconds 1 --script "$tmp" --prefs "$tmp/c.db" > /dev/null 2> "$tmp/err.txt"; rc=$?
check "a folder as the script exits 2" '[ $rc -eq 2 ]'
check "a folder as the script is one line saying so" '[ "$(wc -l < "$tmp/err.txt")" -eq 1 ] && grep -q "is a folder" "$tmp/err.txt"'
printf '0.5 tap\n1.0 \033[2Jwiggle\001\n' > "$tmp/ctl.txt"
"$bin" --headless --seconds 1 --script "$tmp/ctl.txt" --prefs "$tmp/c.db" > /dev/null 2> "$tmp/err.txt"; rc=$?
check "a script line with control bytes exits 2" '[ $rc -eq 2 ]'
check "a script line with control bytes is echoed escaped" 'grep -qF "\\x1b[2Jwiggle\\x01" "$tmp/err.txt" && ! grep -q "$(printf "\033")" "$tmp/err.txt"'

mkdir -p "$tmp/dir.db"
"$bin" --headless --seconds 1 --prefs "$tmp/dir.db" > /dev/null 2>&1; rc=$?
check "unusable prefs path exits 2" '[ $rc -eq 2 ]'

printf 'garbage that is not sqlite at all, not even close...........................' > "$tmp/bad.db"
"$bin" --headless --seconds 1 --prefs "$tmp/bad.db" > "$tmp/out.txt" 2>&1; rc=$?
check "damaged prefs: the run goes on" '[ $rc -eq 0 ]'
check "damaged prefs: moved aside" '[ -f "$tmp/bad.db.damaged-1" ]'
check "damaged prefs: the notice shows on the headless console, once" \
  '[ "$(grep -c "is not a database; moved aside to .*bad.db.damaged-1" "$tmp/out.txt")" = 1 ]'

# A valid database with another prefs table is not ours: moved aside, never written into.
python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("CREATE TABLE prefs(name TEXT, value TEXT)"); c.commit()' "$tmp/schema.db"
"$bin" --headless --seconds 1 --prefs "$tmp/schema.db" > "$tmp/out.txt" 2>&1; rc=$?
check "wrong schema: the run goes on" '[ $rc -eq 0 ]'
check "wrong schema: moved aside with one line" '[ -f "$tmp/schema.db.damaged-1" ] && [ "$(grep -c "holds another schema" "$tmp/out.txt")" = 1 ]'

# Another program holds the store's lock for a second at start-up: the game waits, keeps it.
"$bin" --headless --seconds 1 --prefs "$tmp/held.db" > /dev/null 2>&1
python3 - "$tmp/held.db" "$tmp/held.ready" <<'PY' &
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("BEGIN EXCLUSIVE")
c.execute("INSERT OR REPLACE INTO prefs VALUES('stage', 0, 5, NULL)")
open(sys.argv[2], "w").close()
time.sleep(1.0)
c.execute("COMMIT")
PY
holder=$!
for _ in $(seq 600); do [ -f "$tmp/held.ready" ] && break; sleep 0.05; done
"$bin" --headless --seconds 2 --prefs "$tmp/held.db" > "$tmp/out.txt" 2>&1; rc=$?
wait $holder
check "locked store at start-up: waited for, not moved aside" '[ $rc -eq 0 ] && [ ! -e "$tmp/held.db.damaged-1" ]'
check "locked store at start-up: the game resumes at the stage written under the lock" \
  '[ "$(stored "$tmp/held.db" stage)" = 5 ]'

# One game per store: a second one is refused with one line and exit code 3. Headless time
# runs some thousand times faster than real time, so the first game is given ten simulated
# hours: it must still hold the store when the second starts, however slowly that happens.
# The store is made first, so that the first game's own start-up has nothing to change in it.
"$bin" --headless --seconds 3 --prefs "$tmp/one.db" > /dev/null 2>&1
"$bin" --headless --seconds 36000 --prefs "$tmp/one.db" --log "$tmp/one.log" > /dev/null 2>&1 &
first=$!
for _ in $(seq 600); do grep -q "Start scene" "$tmp/one.log" 2>/dev/null && break; sleep 0.05; done
"$bin" --headless --seconds 1 --prefs "$tmp/one.db" > "$tmp/out.txt" 2> "$tmp/err.txt"; rc=$?
# Through a link to the same file: refused the same way, and the file is left as it was.
ln -s "$tmp/one.db" "$tmp/symlink.db"
ln "$tmp/one.db" "$tmp/hardlink.db"
sum=$(md5sum < "$tmp/one.db")
for link in symlink hardlink; do
  "$bin" --headless --seconds 1 --prefs "$tmp/$link.db" > /dev/null 2> "$tmp/err-$link.txt"; rc_link=$?
  check "second game through a $link: exit 3, one line, nothing changed" \
    '[ $rc_link -eq 3 ] && grep -q "in use by another running game" "$tmp/err-$link.txt" && [ "$(md5sum < "$tmp/one.db")" = "$sum" ] && [ ! -e "$tmp/$link.db-journal" ]'
done
kill -9 $first 2>/dev/null; wait $first 2>/dev/null
check "second game on one store: exit 3" '[ $rc -eq 3 ]'
check "second game on one store: one line says why" \
  '[ "$(wc -l < "$tmp/err.txt")" = 1 ] && grep -q "in use by another running game" "$tmp/err.txt"'
"$bin" --headless --seconds 1 --prefs "$tmp/one.db" > /dev/null 2>&1; rc=$?
check "the store is free once the first game is gone" '[ $rc -eq 0 ]'
# A store the game may not write (a read-only file in a writable folder): it plays on, says
# why, reports at the end what it could not keep and ends with exit code 4; the file is as it
# was. As root a file's mode does not stop writes, so the game then runs as nobody.
mkdir -p "$tmp/ro"
"$bin" --headless --seconds 3 --stage 3 --prefs "$tmp/ro/prefs.db" > /dev/null 2>&1
chmod 444 "$tmp/ro/prefs.db"
player=()
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$tmp"; chmod 777 "$tmp/ro"
  player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
sum=$(md5sum < "$tmp/ro/prefs.db")
"${player[@]}" "$bin" --headless --seconds 2 --stage 5 --prefs "$tmp/ro/prefs.db" > "$tmp/out.txt" 2> "$tmp/err.txt"; rc=$?
check "read-only store: the run ends with exit code 4" '[ $rc -eq 4 ]'
check "read-only store: one line names the reason" \
  '[ "$(grep -c "Preferences store: cannot save: the preferences file is read-only" "$tmp/out.txt")" = 1 ]'
check "read-only store: what could not be kept is said at the end" \
  'grep -q "change(s) could not be written (the preferences file is read-only); they are not kept" "$tmp/out.txt"'
check "read-only store: the file is as it was" '[ "$(md5sum < "$tmp/ro/prefs.db")" = "$sum" ] && [ "$(stored "$tmp/ro/prefs.db" stage)" = 3 ]'
chmod 644 "$tmp/ro/prefs.db"
"$bin" --headless --seconds 2 --stage 5 --prefs "$tmp/ro/prefs.db" > /dev/null 2>&1; rc=$?
check "the same store writable again: exit 0, the stage kept" '[ $rc -eq 0 ] && [ "$(stored "$tmp/ro/prefs.db" stage)" = 5 ]'

# A short window session (offscreen) recorded, then replayed headless from its recording and
# the copy of the preferences it started from (a player one stage in).
printf '0.5 tap 100 200\n1.0 key Escape\n' > "$tmp/window.txt"
"$bin" --headless --seconds 2 --stage 2 --prefs "$tmp/w.db" > /dev/null 2>&1
XDG_DATA_HOME="$tmp/xdg" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$bin" --script "$tmp/window.txt" \
    --seconds 3 --seed 31 --prefs "$tmp/w.db" --log "$tmp/w.log" --record "$tmp/rec.txt" > /dev/null 2>&1; rc=$?
check "recorded window session exits 0" '[ $rc -eq 0 ]'
check "the recording carries the seed" 'grep -qx "# seed 31" "$tmp/rec.txt"'
check "the recording ends where Escape quit" 'grep -q "^# end 1.0" "$tmp/rec.txt"'
check "the window session is kept as the last session" 'cmp -s "$tmp/rec.txt" "$tmp/xdg/pinsmith/last-session.txt"'
check "the starting preferences are kept beside it" '[ -s "$tmp/rec.db" ] && cmp -s "$tmp/rec.db" "$tmp/xdg/pinsmith/last-session.db"'
check "the kept preferences are the player's at stage 2" \
    '[ "$(sqlite3 "$tmp/rec.db" "select ival from prefs where key = '"'stage'"'")" = 2 ]'
cp "$tmp/rec.db" "$tmp/h.db"
"$bin" --headless --script "$tmp/rec.txt" --prefs "$tmp/h.db" > "$tmp/h.log" 2>&1; rc=$?
check "the replay exits 0" '[ $rc -eq 0 ]'
check "the replay logs what the window logged, from the seed on" \
    'cmp -s <(sed -n "/] Seed 31$/,\$p" "$tmp/w.log") "$tmp/h.log"'
"$bin" --headless --seconds 1 --record /nonexistent-dir/rec.txt --prefs "$tmp/c.db" > /dev/null 2>&1; rc=$?
check "an unwritable recording exits 2" '[ $rc -eq 2 ]'

"$bin" difficulty-report --out "$tmp/difficulty.png" > "$tmp/difficulty.csv" 2> "$tmp/err.txt"; rc=$?
check "difficulty-report exits 0" '[ $rc -eq 0 ]'
check "difficulty-report: a CSV row per stage" '[ $(grep -c "^[0-9]" "$tmp/difficulty.csv") -ge 50 ]'
check "difficulty-report: the chart passes pngcheck" 'pngcheck -q "$tmp/difficulty.png" > /dev/null'
"$bin" difficulty-report --wide > /dev/null 2>&1; rc=$?
check "difficulty-report: unknown argument exits 2" '[ $rc -eq 2 ]'
# --observed: a bad source exits 2 with one line saying why, before any stage is measured and
# without writing the chart or the funnel; a collector's file adds the funnel and its panel.
printf 'no database here, only words' > "$tmp/notdb.db"
while IFS='|' read -r source message; do
    "$bin" difficulty-report --observed "$source" --out "$tmp/obs.png" --observed-csv "$tmp/obs.csv" > "$tmp/out.txt" 2> "$tmp/err.txt"; rc=$?
    check "--observed '$source' exits 2 saying '$message'" \
        '[ $rc -eq 2 ] && [ "$(wc -l < "$tmp/err.txt")" -eq 1 ] && grep -qF -- "$message" "$tmp/err.txt" && [ ! -s "$tmp/out.txt" ] && [ ! -e "$tmp/obs.png" ] && [ ! -e "$tmp/obs.csv" ]'
done <<CASES
$tmp/none.db|--observed: no file '$tmp/none.db'
$tmp|is not a file
$tmp/notdb.db|is not a collector's database (not an SQLite file)
postgresql://collector@127.0.0.1:1/events|a PostgreSQL collector is read through its export
CASES
"$bin" difficulty-report --observed-csv "$tmp/obs.csv" > /dev/null 2> "$tmp/err.txt"; rc=$?
check "--observed-csv alone exits 2" '[ $rc -eq 2 ] && grep -q "goes with --observed" "$tmp/err.txt"'
python3 -c '
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute("CREATE TABLE events(id TEXT PRIMARY KEY, source TEXT, name TEXT, time TEXT, event TEXT NOT NULL, received TEXT NOT NULL)")
ev = lambda i, stage, outcome: ("e%d" % i, "play", "play_attempt", "t", "{\"time\": \"2026-01-01T00:00:%02dZ\", \"values\": {\"install\": \"p\", \"stage\": %d, \"outcome\": \"%s\", \"tap1_ms\": 5, \"tap2_ms\": -5}}" % (i, stage, outcome), "r")
c.executemany("INSERT INTO events VALUES(?,?,?,?,?,?)", [ev(1, 1, "win"), ev(2, 2, "miss"), ev(3, 2, "win")])
c.commit()' "$tmp/collector.db"
"$bin" difficulty-report --observed "$tmp/collector.db" --out "$tmp/obs.png" --observed-csv "$tmp/obs.csv" > /dev/null 2> "$tmp/err.txt"; rc=$?
check "--observed: exits 0, a funnel row per stage played" '[ $rc -eq 0 ] && [ "$(grep -c "^[0-9]" "$tmp/obs.csv")" = 2 ] && grep -q "^2,1,2,1,0.5000,0,0.0000,1,2.0,1,1.0000," "$tmp/obs.csv"'
check "--observed: the chart, twice as tall, passes pngcheck" 'pngcheck -q "$tmp/obs.png" > /dev/null && [ "$(python3 -c "import struct,sys; d=open(sys.argv[1],\"rb\").read(24); print(struct.unpack(\">II\", d[16:24])[1])" "$tmp/obs.png")" = 1440 ]'
"$bin" check-stages --wide > /dev/null 2>&1; rc=$?
check "check-stages: unknown argument exits 2" '[ $rc -eq 2 ]'
# The bot: a flag error, and a run on a wrong data folder that finds no stage to play: it
# fails naming the stage, and the player's progress is untouched.
"$bin" --bot 2 > /dev/null 2> "$tmp/err.txt"; rc=$?
check "--bot without --headless exits 2" '[ $rc -eq 2 ] && grep -q "needs --headless" "$tmp/err.txt"'
# The human-like players' flags: each bad value exits 2 with one line naming the flag's range.
while IFS='|' read -r flags message; do
    "$bin" --headless $flags > /dev/null 2> "$tmp/err.txt"; rc=$?
    check "'$flags' exits 2 saying '$message'" '[ $rc -eq 2 ] && grep -qF -- "$message" "$tmp/err.txt"'
done <<'CASES'
--players 3|--players goes with --bot N
--bot 5 --players 0|--players takes a number of players from 1 to 100000, not '0'
--bot 5 --players many|--players takes a number of players from 1 to 100000, not 'many'
--bot 5 --players 2 --lag 1500|--lag takes milliseconds from -1000 to 1000, not '1500'
--bot 5 --players 2 --spread -3|--spread takes milliseconds from 0 to 1000, not '-3'
--bot 5 --players 2 --spread nan|--spread takes milliseconds from 0 to 1000, not 'nan'
--bot 5 --players 2 --patience 0.5|--patience takes a mean number of losses from 1 to 1000, not '0.5'
--bot 5 --lag 40|--lag goes with --players P
--bot 501 --players 2|with --players, --bot takes at most 500 attempts a player
--bot 5 --players 2 --kill-after-write 3|--kill-after-write does not go with --players
CASES
# Two runs of the same players, seed and flags print the same lines, and leave no store behind.
for k in 1 2; do
    "$bin" --headless --bot 3 --players 2 --lag 30 --spread 20 --seed 4 --prefs "$tmp/crowd$k" > "$tmp/crowd$k.txt" 2> /dev/null
    echo "rc $?" >> "$tmp/crowd$k.txt"
done
check "the same players play the same runs" 'cmp -s "$tmp/crowd1.txt" "$tmp/crowd2.txt" && grep -q "^bot: player 2 of 2: " "$tmp/crowd1.txt"'
check "the players' run passes and its stores are gone" 'grep -q "^rc 0$" "$tmp/crowd1.txt" && [ -z "$(ls "$tmp/crowd1")" ]'
python3 -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("CREATE TABLE prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, sval TEXT)"); c.executemany("INSERT INTO prefs VALUES(?,?,?,?)", [("stage",0,7,None),("maxstage",0,6,None),("winstring",1,0,"111111"+"0"*54)]); c.commit()' "$tmp/bot.db"
cp "$tmp/bot.db" "$tmp/bot.db.orig"
mkdir -p "$tmp/noassets/Resources/StageFile"
"$bin" --headless --bot 1 --seed 2 --assets "$tmp/noassets" --prefs "$tmp/bot.db" > "$tmp/out.txt" 2>&1; rc=$?
check "bot on a wrong data folder: exit 1, the stuck stage named" '[ $rc -eq 1 ] && grep -q "bot: FAILED: stage [0-9]* made no progress for 60 s" "$tmp/out.txt"'
check "bot on a wrong data folder: the stored progress is untouched" \
  '[ "$(stored "$tmp/bot.db" stage)" = 7 ] && [ "$(stored "$tmp/bot.db" maxstage)" = 6 ]'

# The X key clears progress only in a testers' game: a player's store keeps its highest stage 6
# ("-": no flag; "gone": the key is deleted).
printf '2.0 key X\n' > "$tmp/x.txt"
while read -r flags want; do
    [ "$flags" = - ] && flags=
    [ "$want" = gone ] && want=
    cp "$tmp/bot.db.orig" "$tmp/x.db"
    "$bin" --headless --seconds 3 --script "$tmp/x.txt" --prefs "$tmp/x.db" $flags > "$tmp/out.txt" 2>&1; rc=$?
    check "key X with '$flags': stored highest stage '$want'" '[ $rc -eq 0 ] && [ "$(stored "$tmp/x.db" maxstage)" = "$want" ]'
done <<'CASES'
- 6
--testers gone
CASES
# A testers' session replays as one.
"$bin" --headless --seconds 1 --testers --script "$tmp/x.txt" --record "$tmp/trec.txt" --prefs "$tmp/trec.db" > /dev/null 2>&1
check "a testers' recording replays with --testers" 'grep -q "^# replay: .* --testers$" "$tmp/trec.txt"'
exit $fail
