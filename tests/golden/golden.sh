#!/usr/bin/env bash
# The golden run: a scripted multi-stage headless game whose log must match tests/golden/stages.log
# byte for byte. The headless log is stamped with simulated time, so nothing in it depends on the
# machine. When a change alters the log on purpose, regenerate it and say why in the commit:
#   PINSMITH_REGEN_GOLDEN=1 tests/golden/golden.sh build/pinsmith     (or: make golden)
set -u
bin="$1"
here="$(cd "$(dirname "$0")" && pwd)"
golden="$here/stages.log"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Only the flags, the script, the seed and fresh preferences may shape the log.
unset PINSMITH_AF_DEV_KEY PINSMITH_COLLECTOR_URL
export LC_ALL=C
"$bin" --headless --seconds 160 --script "$here/stages.txt" --seed 11 --prefs "$tmp/prefs.db" \
    --assets "$here/../../assets" > "$tmp/run.log" 2> "$tmp/err.txt"
rc=$?
if [ $rc -ne 0 ]; then
    echo "FAIL: the golden run exited $rc"; cat "$tmp/err.txt"; exit 1
fi
if [ -s "$tmp/err.txt" ]; then
    echo "FAIL: the golden run wrote to stderr:"; cat "$tmp/err.txt"; exit 1
fi
if [ -n "${PINSMITH_REGEN_GOLDEN:-}" ]; then
    cp "$tmp/run.log" "$golden"
    echo "regenerated $golden ($(wc -l < "$golden") lines)"
    exit 0
fi
if ! cmp -s "$golden" "$tmp/run.log"; then
    echo "FAIL: the log differs from $golden (first differences below; regenerate only on purpose)"
    diff -u "$golden" "$tmp/run.log" | head -60
    exit 1
fi
echo "ok: the golden run's log matches ($(wc -l < "$golden") lines)"
