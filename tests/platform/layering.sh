#!/usr/bin/env bash
# The engine stays under the game: platform/ includes no game folder, the engine's core (all of
# platform/ but backend/) includes no backend, game code includes no tools, and no source asks
# which platform it is built for (the build's file list picks a platform's files).
set -u
src="$1"
fail=0
report() {
    if [ -n "$2" ]; then
        echo "FAIL: $1:"
        echo "$2"
        fail=1
    fi
}
game='aim|app|feedback|flow|patient|progress|scenes|services|tools|tween'
report "platform/ includes a game folder" \
    "$(grep -rnE "#include \"($game)/" "$src/platform")"
report "the engine core includes a backend" \
    "$(grep -rnE '#include "platform/backend/(sdl|web|headless)/' "$src/platform" | grep -v "^$src/platform/backend/")"
report "game code includes a tool" \
    "$(grep -rnE '#include "tools/' "$src/aim" "$src/feedback" "$src/flow" "$src/patient" "$src/progress" "$src/services" "$src/tween")"
report "a tool includes the scene registry" \
    "$(grep -rn '#include "scenes/' "$src/tools")"
report "a source asks which platform it is built for" \
    "$(grep -rn '__EMSCRIPTEN__' "$src")"
[ $fail -eq 0 ] && echo "ok: the layers are sealed"
exit $fail
