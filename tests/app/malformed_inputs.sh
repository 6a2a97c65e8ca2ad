#!/usr/bin/env bash
# Malformed inputs, one case a row: each is answered by one clear line (the expected line once),
# the expected exit code, no crash or sanitizer report, and the stored progress as it was.
# Usage: malformed_inputs.sh PINSMITH_BINARY ASSETS_DIR
# A run that hangs is ended after two minutes (exit code 124) and fails its row.
set -u
bin=$(readlink -f "$1")
assets=$(readlink -f "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# A store holding progress: stage 7 to play, six stages won.
"$bin" --headless --seconds 2 --prefs "$tmp/progress.db" > /dev/null 2>&1
sqlite3 "$tmp/progress.db" "UPDATE prefs SET ival=7 WHERE key='stage'; UPDATE prefs SET ival=6 WHERE key='maxstage';
  UPDATE prefs SET sval='111111' || substr(sval, 7) WHERE key='winstring';"
progress() { sqlite3 "$1" "SELECT key, ival, sval FROM prefs WHERE key IN ('stage','maxstage','winstring') ORDER BY key" 2>&1; }
stored=$(progress "$tmp/progress.db")
case "$stored" in *"stage|7|"*) ;; *) echo "FAIL: could not set up the stored progress: $stored"; exit 1 ;; esac

big() { head -c $((20 << 20)) /dev/zero | tr '\0' x; }
# Keeps only stage file N (the checker then plays just that one).
S=Resources/StageFile
only() { local keep; keep=$(printf 'Stage_%08d.json' "$1"); find "$S" -type f ! -name "$keep" -delete; }
# Edits a JSON file in place with a Python expression over j.
jedit() { python3 -c "import json,sys; p=sys.argv[1]; j=json.load(open(p)); $2; json.dump(j, open(p,'w'))" "$1"; }

# name | set-up in the case's copy of the data folder (cwd), $P is its store | flags after
# --headless --seconds 8 --assets A --prefs P (or a whole command line starting with '!') |
# exit code | the line (a fixed string) that must appear exactly once on stdout or stderr
cases=$(cat <<'ROWS'
stage file not JSON | only 12 && echo '{"stage":' > $S/Stage_00000012.json | !check-stages --assets . | 1 | Stage_00000012.json  FAIL  does not parse: text is not valid JSON
stage file wrong type | only 13 && jedit $S/Stage_00000013.json 'j["targetPosition"]="left"' | !check-stages --assets . | 1 | Stage_00000013.json  FAIL  does not parse: field 'targetPosition' is not an object with x, y[, z]
stage file number beyond float | only 14 && sed -i 's/"moveTime":[0-9.]*/"moveTime":1e39/' $S/Stage_00000014.json | !check-stages --assets . | 1 | Stage_00000014.json  FAIL  does not parse: field 'moveTime' is not a finite number
stage file integer beyond range | only 15 && jedit $S/Stage_00000015.json 'j["stage"]=2**64-1' | !check-stages --assets . | 1 | Stage_00000015.json  FAIL  does not parse: field 'stage' is not an integer in range
stage file index of a missing model | only 16 && jedit $S/Stage_00000016.json 'j["charModel"]="../Hand"' | !check-stages --assets . | 1 | Stage_00000016.json  FAIL  no model "../Hand" in the catalogue
stage file of the stored stage broken | echo '{"stage":' > $S/Stage_00000007.json | | 0 |  --- Stage file StageFile/Stage_00000007 cannot be used: text is not valid JSON
data folder missing | | --assets nowhere | 0 |  GamePlay: no stage files (Stage_00000001.json, ...) in nowhere/Resources/StageFile
stage checker, model past its accessors | only 7 && jedit Models/TallWoman.gltf 'j["meshes"][0]["primitives"][0]["attributes"]["NORMAL"]=99999' | !check-stages --assets . | 1 | Stage_00000007.json  FAIL  no model "TallWoman" in the catalogue
word file not XML | echo '<Root><level>' > Resources/XML/Help.xml | | 0 |  Word file is not well-formed XML: XML/Help (Start-end tags mismatch at offset 13)
word file without Root | echo '<Words/>' > Resources/XML/Ouch.xml | | 0 |  Word file has no Root element: XML/Ouch
word with a forged log line | printf '<Root><level><words>Help\n[6.000] --- Fin Load Stage Data</words></level></Root>' > Resources/XML/Help.xml | | 0 |  Caption: Help\n[6.000] --- Fin Load Stage Data
model attribute past the accessors | jedit Models/TallWoman.gltf 'j["meshes"][0]["primitives"][0]["attributes"]["COLOR_0"]=99999' | | 0 | ModelLibrary: Models/TallWoman.gltf is malformed (mesh 'TallWoman_Body': colour accessor 99999 is missing)
model count wrapping the size check | jedit Models/TallWoman.gltf 'j["accessors"][0]["count"]=2**62+1' | | 0 | ModelLibrary: Models/TallWoman.gltf is malformed (accessor 0 runs past its buffer)
model buffer outside its folder | jedit Models/TallWoman.gltf 'j["buffers"][0]["uri"]="../../progress.db"' | | 0 | ModelLibrary: Models/TallWoman.gltf is malformed (File not found : ../../progress.db)
model not JSON | echo '{ not' > Models/TallWoman.gltf | | 0 | ModelLibrary: Models/TallWoman.gltf is malformed
model events not a list | echo '{"walk_in": 5}' > Models/TallWoman.events.json | | 0 | ModelLibrary: Models/TallWoman.events.json is malformed (events of 'walk_in' are not a list); its clips have no events
controller wrong key type | echo '{"layers": [{"name": 5, "states": [{"name": "a"}]}]}' > Controllers/Patient_Base.json | | 0 | ControllerLibrary: Controllers/Patient_Base.json is malformed (layer 0: 'name' is not a string)
controller not JSON | echo '[' > Controllers/TallWoman_Controller.json | | 0 | ControllerLibrary: Controllers/TallWoman_Controller.json is malformed (not a JSON object)
sound truncated | head -c 100 Sounds/tap.wav > t && mv t Sounds/tap.wav | | 0 | Audio clip is malformed: Sounds/tap.wav (a chunk runs past the end of the file); it is left out
sound not a WAV | echo noise > Sounds/bgm_01.wav | | 0 | Audio clip is malformed: Sounds/bgm_01.wav (not a RIFF/WAVE file); it is left out
script is a folder | mkdir folder | --script folder | 2 | is a folder
script with control bytes | printf '0.5 tap\n1 \033[2Jtap\001\n' > s.txt | --script s.txt | 2 | pinsmith: input script line 2: unknown event '\x1b[2Jtap\x01': '1 \x1b[2Jtap\x01'
script with a 20 MB line | { echo '0.5 tap'; big; echo; } > s.txt | --script s.txt | 2 | ... (20971520 bytes)'
script out of order | printf '2 tap\n1 tap\n' > s.txt | --script s.txt | 2 | pinsmith: input script line 2: time is earlier than the line before: '1 tap'
flag unknown | | --frobnicate | 2 | pinsmith: unknown flag '--frobnicate'
flag seed negative | | --seed -1 | 2 | pinsmith: --seed takes a whole number from 0 to 4294967295, not '-1'
flag seconds not a number | | !--headless --seconds soon | 2 | pinsmith: --seconds takes a number of seconds, not 'soon'
flag prefs a folder | mkdir store | !--headless --seconds 1 --prefs store | 2 | store
prefs file damaged | printf 'not a database at all, not even close.............................' > "$P" | | 0 | is not a database; moved aside to '
prefs file of another schema | sqlite3 "$P" 'DROP TABLE prefs; CREATE TABLE prefs(a, b)' | | 0 | holds another schema (no table prefs(key, kind, ival, sval)); moved aside to '
prefs file cut short | head -c 3000 "$P" > t && mv t "$P" | | 0 | moved aside to '
ROWS
)

# Data files that must neither crash nor hang the game: links that loop, pipes, deep nesting,
# huge sparse files (made at run time, never stored). Same columns as above.
loader_cases=$(cat <<'ROWS'
stage folder with a link loop | ln -s loop.json $S/loop.json | | 0 | skipped Resources/StageFile/loop.json: cannot be read (Too many levels of symbolic links)
stage checker, stage folder with a link loop | only 1 && ln -s loop.json $S/loop.json | !check-stages --assets . | 0 | check-stages: 1 of 1 stage files pass
stage file a pipe | rm $S/Stage_00000007.json && mkfifo $S/Stage_00000007.json | | 0 |  --- Stage file StageFile/Stage_00000007 cannot be used: not a regular file
stage file 2 GB sparse | truncate -s 2G $S/Stage_00000007.json | | 0 |  --- Stage file StageFile/Stage_00000007 cannot be used: larger than 64 KB
word file 2 GB sparse | truncate -s 2G Resources/XML/Help.xml | | 0 |  Word file cannot be used: XML/Help (larger than 1 MB)
controller a pipe | rm Controllers/TallWoman_Controller.json && mkfifo Controllers/TallWoman_Controller.json | | 0 | ControllerLibrary: Controllers/TallWoman_Controller.json cannot be read (not a regular file)
controller 2 GB sparse | truncate -s 2G Controllers/TallWoman_Controller.json | | 0 | ControllerLibrary: Controllers/TallWoman_Controller.json cannot be read (larger than 1 MB)
controller nested 20000 deep | python3 -c 'print("[" * 20000 + "]" * 20000)' > Controllers/TallWoman_Controller.json | | 0 | ControllerLibrary: Controllers/TallWoman_Controller.json is malformed (JSON nests deeper than 64 levels)
model events a pipe | rm Models/TallWoman.events.json && mkfifo Models/TallWoman.events.json | | 0 | ModelLibrary: Models/TallWoman.events.json cannot be read (not a regular file); its clips have no events
model events 2 GB sparse | truncate -s 2G Models/TallWoman.events.json | | 0 | ModelLibrary: Models/TallWoman.events.json cannot be read (larger than 1 MB); its clips have no events
model a pipe | rm Models/TallWoman.gltf && mkfifo Models/TallWoman.gltf | | 0 | ModelLibrary: Models/TallWoman.gltf cannot be read (not a regular file)
model 2 GB sparse | truncate -s 2G Models/TallWoman.gltf | | 0 | ModelLibrary: Models/TallWoman.gltf cannot be read (larger than 32 MB)
model JSON nested 20000 deep | jedit Models/TallWoman.gltf 'j["extras"]="DEEP"' && python3 -c 'import sys; p=sys.argv[1]; t=open(p).read(); open(p,"w").write(t.replace("\"DEEP\"", "[" * 20000 + "]" * 20000))' Models/TallWoman.gltf | | 0 | ModelLibrary: Models/TallWoman.gltf is malformed (JSON nests deeper than 64 levels)
model node chain 100000 deep | jedit Models/TallWoman.gltf 'r=j["scenes"][0]["nodes"][0]; k=len(j["nodes"]); j["nodes"][r].setdefault("children",[]).append(k); j["nodes"]+=[{"name":"C%d"%i,"children":[k+i+1]} for i in range(99999)]+[{"name":"End"}]' | | 0 | ModelLibrary: Models/TallWoman.gltf is malformed (the node tree is deeper than 128 levels)
ROWS
)
cases="$cases"$'\n'"$loader_cases"

n=0
while IFS='|' read -r name setup flags rc line; do
  name=$(echo "$name" | sed 's/ *$//'); setup=$(echo "$setup" | sed 's/^ //; s/ *$//')
  flags=$(echo "$flags" | sed 's/^ *//; s/ *$//'); rc=$(echo "$rc" | tr -d ' '); line=${line# }
  [ -z "$name" ] && continue
  n=$((n + 1))
  dir="$tmp/case$n"
  mkdir -p "$dir"
  cp -r "$assets" "$dir/a"
  P="$dir/prefs.db"
  cp "$tmp/progress.db" "$P"
  (cd "$dir/a" && P="$P" eval "$setup") || { echo "FAIL: $name: the set-up failed"; fail=1; continue; }
  if [ "${flags#!}" != "$flags" ]; then
    # shellcheck disable=SC2086
    (cd "$dir/a" && timeout -k 5 120 "$bin" ${flags#!} > "$dir/out.txt" 2>&1); got=$?
  else
    # shellcheck disable=SC2086
    (cd "$dir/a" && timeout -k 5 120 "$bin" --headless --seconds 8 --seed 3 --assets . --prefs "$P" $flags > "$dir/out.txt" 2>&1); got=$?
  fi
  why=""
  [ "$got" -eq "$rc" ] || why="exit code $got, not $rc"
  if [ -n "$line" ]; then
    count=$(grep -cF -- "$line" "$dir/out.txt")
    [ "$count" -eq 1 ] || why="$why; the line '$line' appears $count times"
  fi
  grep -qE "AddressSanitizer|LeakSanitizer|runtime error|terminate called|Segmentation" "$dir/out.txt" && why="$why; a crash or sanitizer report"
  # Every line of a run's log is its own, time-stamped line.
  if [ "${flags#!}" = "$flags" ] && [ "$rc" -eq 0 ] && grep -qvE '^\[[0-9]+\.[0-9]{3}\] ' "$dir/out.txt"; then
    why="$why; a log line without its time stamp: $(grep -vE '^\[[0-9]+\.[0-9]{3}\] ' "$dir/out.txt" | head -1 | cut -c1-120)"
  fi
  case "$name" in
    "prefs file damaged" | "prefs file of another schema" | "prefs file cut short")
      [ -f "$P.damaged-1" ] || why="$why; the damaged store was not kept" ;;
    *) [ "$(progress "$P")" = "$stored" ] || why="$why; the stored progress changed: $(progress "$P" | tr '\n' ' ')" ;;
  esac
  if [ -n "$why" ]; then
    echo "FAIL: $name:${why#;}"
    sed -n '1,5p' "$dir/out.txt" | cut -c1-200
    fail=1
  else
    echo "ok: $name"
  fi
  rm -rf "$dir"
done <<< "$cases"
# --- Stores written by someone else: one progress row of another type. ---
# A row that means stage 7 or six wins is read and saved back in its own type; one that means
# nothing is named in one line and left as it is; the rest of the progress goes on around it.
# name | SQL on the store | flags after --headless --seconds 8 --seed 3 --assets A --prefs P |
# exit code | the line that must appear once (or nothing) | the rows after ("same": as before)
rows() { sqlite3 "$1" "SELECT key, kind, ival, CAST(sval AS TEXT) FROM prefs WHERE key IN ('stage','maxstage','winstring') ORDER BY key" | paste -sd ' '; }
typecases=$(cat <<'ROWS'
highest stage as text | UPDATE prefs SET kind=1, ival=NULL, sval='6' WHERE key='maxstage' | | 0 | | maxstage|0|6| stage|0|7| winstring|1|0|111111000000000000000000000000000000000000000000000000000000
stage as text | UPDATE prefs SET kind=1, ival=NULL, sval='7' WHERE key='stage' | | 0 | | maxstage|0|6| stage|0|7| winstring|1|0|111111000000000000000000000000000000000000000000000000000000
win string as an integer | UPDATE prefs SET kind=0, ival=111111, sval=NULL WHERE key='winstring' | | 0 | | maxstage|0|6| stage|0|7| winstring|1|0|111111000000000000000000000000000000000000000000000000000000
highest stage as a word | UPDATE prefs SET kind=1, ival=NULL, sval='six' WHERE key='maxstage' | | 0 | Preferences store: 'maxstage' holds the text 'six', not an integer; it is left as stored and not saved over | same
win string as bytes | UPDATE prefs SET sval=CAST(sval AS BLOB) WHERE key='winstring' | | 0 | | maxstage|0|6| stage|0|7| winstring|1|0|111111000000000000000000000000000000000000000000000000000000
highest stage as binary data | UPDATE prefs SET ival=x'00ff' WHERE key='maxstage' | | 0 | Preferences store: 'maxstage' holds binary data, not an integer; it is left as stored and not saved over | same
bot on a highest stage as a word | UPDATE prefs SET kind=1, ival=NULL, sval='six' WHERE key='maxstage' | --bot 1 | 1 | bot: FAILED: the stored progress cannot be read at the start: 'maxstage' is not a stage number | same
bot on a win string as an integer | UPDATE prefs SET kind=0, ival=111111, sval=NULL WHERE key='winstring' | --bot 1 --seconds 120 | 0 | bot: playing 1 stages; stored highest stage 6, 6 stages won |
ROWS
)
while IFS='|' read -r name sql flags rc line after; do
  name=$(echo "$name" | sed 's/ *$//'); sql=$(echo "$sql" | sed 's/^ //; s/ *$//')
  flags=$(echo "$flags" | sed 's/^ *//; s/ *$//'); rc=$(echo "$rc" | tr -d ' ')
  line=$(echo "$line" | sed 's/^ //; s/ *$//'); after=$(echo "$after" | sed 's/^ //; s/ *$//')
  [ -z "$name" ] && continue
  n=$((n + 1))
  dir="$tmp/case$n"
  mkdir -p "$dir"
  P="$dir/prefs.db"
  cp "$tmp/progress.db" "$P"
  sqlite3 "$P" "$sql" || { echo "FAIL: $name: the set-up failed"; fail=1; continue; }
  before=$(rows "$P")
  # shellcheck disable=SC2086
  (cd "$dir" && "$bin" --headless --seconds 8 --seed 3 --assets "$assets" --prefs "$P" $flags > "$dir/out.txt" 2>&1); got=$?
  why=""
  [ "$got" -eq "$rc" ] || why="exit code $got, not $rc"
  if [ -n "$line" ]; then
    count=$(grep -cF -- "$line" "$dir/out.txt")
    [ "$count" -eq 1 ] || why="$why; the line '$line' appears $count times"
  fi
  grep -qE "AddressSanitizer|LeakSanitizer|runtime error|terminate called|Segmentation" "$dir/out.txt" && why="$why; a crash or sanitizer report"
  [ "$after" = same ] && after="$before"
  if [ -n "$after" ] && [ "$(rows "$P")" != "$after" ]; then
    why="$why; the rows are '$(rows "$P")', not '$after'"
  fi
  if [ -n "$why" ]; then
    echo "FAIL: $name:${why#;}"
    sed -n '1,5p' "$dir/out.txt" | cut -c1-200
    fail=1
  else
    echo "ok: $name"
  fi
  rm -rf "$dir"
done <<< "$typecases"
exit $fail
