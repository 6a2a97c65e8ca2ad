#!/usr/bin/env bash
# The Debian package, unpacked into a scratch root: every file where desktops look for it,
# valid menu entry and metadata, declared dependencies, and the installed game running from
# its installed data (a stage headless and the stage checker) with no source tree to lean on.
set -u
deb="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }

check "package file exists" '[ -f "$deb" ]'
[ -f "$deb" ] || exit 1
dpkg-deb -x "$deb" "$root/inst"
u="$root/inst/usr"

check "binary on the PATH folder" '[ -x "$u/bin/pinsmith" ]'
check "data folder installed" '[ -d "$u/share/pinsmith/Resources/StageFile" ] && [ -d "$u/share/pinsmith/Models" ]'
check "desktop entry installed" '[ -f "$u/share/applications/com.qorv.pinsmith.desktop" ]'
check "desktop entry is valid" 'desktop-file-validate "$u/share/applications/com.qorv.pinsmith.desktop"'
check "AppStream metadata is valid" 'appstreamcli validate --no-net "$u/share/metainfo/com.qorv.pinsmith.metainfo.xml"'
for s in 16 32 48 64 128 256 512; do
  check "icon ${s}x${s}" 'file "$u/share/icons/hicolor/${s}x${s}/apps/com.qorv.pinsmith.png" | grep -q "${s} x ${s}"'
done
check "scalable icon is well-formed XML" 'xmllint --noout "$u/share/icons/hicolor/scalable/apps/com.qorv.pinsmith.svg"'
check "screenshot installed" '[ -f "$u/share/pinsmith/screenshots/screenshot.png" ]'

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libsdl2-mixer libepoxy libsqlite3 libbullet libpugixml librecast fonts-dejavu-core; do
  check "depends on $lib" 'echo "$depends" | grep -q "$lib"'
done

# Run from a folder with no assets beside it, so only the installed data can be found.
cd "$root"
"$u/bin/pinsmith" --headless --seconds 14 --seed 3 --prefs "$root/prefs.db" > "$root/run.txt" 2>&1
rc=$?
check "installed game runs headless" '[ $rc -eq 0 ]'
check "installed game loads a stage" 'grep -q -- "--- Fin Load Stage Data" "$root/run.txt"'
check "installed game reaches the close-up" 'grep -q "SetMeshCollider" "$root/run.txt"'
check "installed game keeps its preferences where asked" '[ -f "$root/prefs.db" ]'
XDG_DATA_HOME="$root/xdg" "$u/bin/pinsmith" --headless --seconds 2 > /dev/null 2>&1
check "default preferences under XDG_DATA_HOME/pinsmith" '[ -f "$root/xdg/pinsmith/prefs.db" ]'
if [ "${SDL_VIDEODRIVER:-}" = offscreen ]; then
  "$u/bin/pinsmith" --screenshot "$root/shot.png" --at 12 --prefs "$root/p3.db" > /dev/null 2>&1
  check "installed game draws its close-up" 'file "$root/shot.png" | grep -q "720 x 1280"'
fi
"$u/bin/pinsmith" check-stages > "$root/check.txt" 2>&1
rc=$?
check "check-stages passes on the installed data" '[ $rc -eq 0 ]'
check "check-stages read the installed stage files" '[ "$(grep -c "" "$root/check.txt")" -ge 50 ]'
# Without its data the game says where it looked instead of failing silently.
mv "$u/share/pinsmith" "$root/moved-data"
"$u/bin/pinsmith" --headless --seconds 1 --prefs "$root/p2.db" > /dev/null 2> "$root/err.txt"
check "missing data folder is named in one line" 'grep -q "no data folder found" "$root/err.txt"'
mv "$root/moved-data" "$u/share/pinsmith"
[ $fail -eq 0 ] || { echo "--- game log"; tail -20 "$root/run.txt"; echo "--- check-stages"; tail -5 "$root/check.txt"; }
exit $fail
