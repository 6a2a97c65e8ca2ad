#!/usr/bin/env bash
# The outbox end to end: the game binary headless, winning stages by script, and the collector
# on 127.0.0.1. Events reach the collector once each, also across a 500, a collector that is
# down, a SIGKILL between the win and the send, and a restart; nothing secret leaves the game.
set -u
# Only what each case sets may reach the game.
unset PINSMITH_AF_DEV_KEY PINSMITH_COLLECTOR_URL
bin="$1"
collector="$2"
scripts="$3"
tmp=$(mktemp -d)
colpid=""
gamepid=""
cleanup() {
    [ -n "$gamepid" ] && kill -9 "$gamepid" 2>/dev/null
    [ -n "$colpid" ] && kill "$colpid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

# Starts the collector on a free port of 127.0.0.1 (extra flags passed on); sets $url.
start_collector() {
    local db="$1"
    shift
    rm -f "$tmp/port"
    python3 "$collector" --db "$db" --port 0 --port-file "$tmp/port" --quiet "$@" > /dev/null 2>&1 &
    colpid=$!
    for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
    url="http://127.0.0.1:$(cat "$tmp/port")/events"
}
stop_collector() {
    [ -n "$colpid" ] && kill "$colpid" 2>/dev/null && wait "$colpid" 2>/dev/null
    colpid=""
}
# A port nothing listens on: the collector's port once it has stopped.
down_url() {
    start_collector "$tmp/scratch.db"
    local u="$url"
    stop_collector
    echo "$u"
}
q() { sqlite3 "$1" "$2" 2>/dev/null; }
levels() { q "$1" "SELECT group_concat(json_extract(event, '\$.value'), ',') FROM (SELECT event FROM events WHERE name = 'fb_mobile_level_achieved' ORDER BY json_extract(event, '\$.value'))"; }
queued() { q "$1" "SELECT count(*) FROM outbox"; }
won() { grep -c -- "-- FB AchievedLevel:" "$1"; }

devkey="Ab3dE5gH9jK1mN2pQ4sT6v"   # well formed, made up: tracking starts, the key must stay home

# 1. Two stages won with the collector running: two level events in its file, none left queued.
#    The attribution start and its conversion answer go too; neither the developer key nor the
#    credentials in the collector's address appear in a batch or in the log.
start_collector "$tmp/c1.db"
secret_url="${url/http:\/\//http://scout:hunter2pw@}?token=tok3nVALUE"
PINSMITH_AF_DEV_KEY="$devkey" PINSMITH_COLLECTOR_URL="$secret_url" \
    "$bin" --headless --seconds 56 --script "$scripts/win_stages_1_2.txt" --seed 1 --prefs "$tmp/p1.db" > "$tmp/log1.txt" 2>&1
stop_collector
check "two stages are won" '[ "$(won "$tmp/log1.txt")" = 2 ]'
check "the collector holds the two level events" '[ "$(levels "$tmp/c1.db")" = "1.0,2.0" ]'
check "the attribution start and its conversion answer are sent" \
    '[ "$(q "$tmp/c1.db" "SELECT count(*) FROM events WHERE source = '"'"'attribution'"'"'")" = 2 ]'
check "nothing is left in the outbox" '[ "$(queued "$tmp/p1.db")" = 0 ]'
check "the log names the collector without its credentials" 'grep -q "Outbox: sending events to http://127.0.0.1:" "$tmp/log1.txt"'
q "$tmp/c1.db" "SELECT event FROM events" > "$tmp/sent1.txt"
for secret in "$devkey" hunter2pw tok3nVALUE; do
    check "\"$secret\" is in no batch and not in the log" '! grep -q "$secret" "$tmp/sent1.txt" "$tmp/log1.txt"'
done
check "the play events go too: each attempt and the session's end" \
    '[ "$(q "$tmp/c1.db" "SELECT group_concat(name || '"'"':'"'"' || json_extract(event, '"'"'\$.values.stage'"'"'), '"'"','"'"') FROM (SELECT name, event FROM events WHERE source = '"'"'play'"'"' ORDER BY rowid)")" = "play_attempt:1,play_attempt:2,play_session_end:3" ]'

# 2. Without a collector nothing is sent and nothing about sending is logged: the events wait.
"$bin" --headless --seconds 56 --script "$scripts/win_stages_1_2.txt" --seed 1 --prefs "$tmp/p2.db" > "$tmp/log2.txt" 2>&1
check "no collector: both events stay queued" '[ "$(queued "$tmp/p2.db")" = 2 ]'
check "no collector: the log says nothing about an outbox" '! grep -q "Outbox" "$tmp/log2.txt"'

# 3. Killed between the win and the send: the collector is down while stage 1 is won, the game
#    is killed once the next stage is loading; the restart sends the queued events (the level
#    event and the attempt's), then wins
#    stage 2 and sends that too. The collector ends with exactly the two level events. (The
#    kill waits for the failed send's line too: its answer takes wall time. Headless time runs
#    far faster than real time, so the run is ten simulated hours long: it must still be going
#    when the kill comes.)
PINSMITH_COLLECTOR_URL="$(down_url)" \
    "$bin" --headless --seconds 36000 --script "$scripts/win_stage_1.txt" --seed 1 --prefs "$tmp/p3.db" \
    --log "$tmp/log3a.txt" > /dev/null 2>&1 &
gamepid=$!
for _ in $(seq 3000); do  # up to a minute: the sanitizer build is slow
    loads=$(grep -c -- " --- Fin Load Stage Data" "$tmp/log3a.txt" 2>/dev/null)
    [ "${loads:-0}" -ge 2 ] && grep -q "Outbox: the collector did not take" "$tmp/log3a.txt" && break
    sleep 0.02
done
kill -9 "$gamepid" 2>/dev/null
wait "$gamepid" 2>/dev/null
rc=$?
gamepid=""
check "the first run was killed (SIGKILL)" '[ $rc -eq 137 ]'
check "the down collector took nothing" 'grep -q "Outbox: the collector did not take 2 events" "$tmp/log3a.txt"'
check "the killed run left its events queued" '[ "$(queued "$tmp/p3.db")" = 2 ]'
start_collector "$tmp/c3.db"
PINSMITH_COLLECTOR_URL="$url" \
    "$bin" --headless --seconds 30 --script "$scripts/win_stage_2.txt" --seed 1 --prefs "$tmp/p3.db" > "$tmp/log3b.txt" 2>&1
stop_collector
check "the restart wins stage 2" 'grep -q -- "-- FB AchievedLevel:2" "$tmp/log3b.txt"'
check "after the kill the collector holds the two level events" '[ "$(levels "$tmp/c3.db")" = "1.0,2.0" ]'
check "after the restart nothing is left queued" '[ "$(queued "$tmp/p3.db")" = 0 ]'

# 4. A collector answering 500 gets the batch again later and counts it once, whether it had
#    refused the batch or kept it and only the answer said no.
for mode in refused kept; do
    extra=(--fail 1)
    [ "$mode" = kept ] && extra+=(--fail-after-store)
    start_collector "$tmp/c4$mode.db" "${extra[@]}"
    # The retry waits for the collector's first answer, which takes wall time the simulated
    # clock does not wait for: the run lasts until the game says the collector took the event.
    PINSMITH_COLLECTOR_URL="$url" \
        "$bin" --headless --seconds 600 --script "$scripts/win_stage_1.txt" --seed 1 --prefs "$tmp/p4$mode.db" \
        --log "$tmp/log4$mode.txt" > /dev/null 2>&1 &
    gamepid=$!
    for _ in $(seq 3000); do  # up to a minute
        grep -q "Outbox: the collector took 2 events" "$tmp/log4$mode.txt" 2>/dev/null && break
        sleep 0.02
    done
    kill -9 "$gamepid" 2>/dev/null
    wait "$gamepid" 2>/dev/null
    gamepid=""
    stop_collector
    check "500 ($mode): the game says it will try again" 'grep -q "Outbox: the collector did not take 2 events (HTTP 500); next try in" "$tmp/log4$mode.txt"'
    check "500 ($mode): the batch came twice" '[ "$(q "$tmp/c4$mode.db" "SELECT group_concat(status) FROM batches")" = "500,200" ]'
    check "500 ($mode): the event is counted once" '[ "$(levels "$tmp/c4$mode.db")" = "1.0" ]'
    check "500 ($mode): nothing is left queued" '[ "$(queued "$tmp/p4$mode.db")" = 0 ]'
done

exit $fail
