#!/usr/bin/env bash
# Every shipped model passes the Khronos glTF validator (npm gltf-validator, installed into
# tools/gltf-validate by make test / make sanitize from its lock file) with no error and no warning.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
tool="$root/tools/gltf-validate"
if [ ! -d "$tool/node_modules/gltf-validator" ]; then
    echo "FAIL: the glTF validator is not installed; make test installs it (npm ci in tools/gltf-validate)"
    exit 1
fi
shopt -s nullglob
models=("$root"/assets/Models/*.gltf)
if [ ${#models[@]} -eq 0 ]; then
    echo "FAIL: no models in $root/assets/Models"
    exit 1
fi
node "$tool/validate.mjs" "${models[@]}"
