#!/usr/bin/env bash
# Builds the library and the orva tool (Release, into build/release/ of the source tree) and runs
# orva with the given arguments (default: `demo`, the tour on the built-in sample picture, which
# writes PNG files into ./orva-demo/) in the caller's folder, so relative paths such as
# `--out pictures` land where the caller is.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/deps.sh"
cmake -S "$src" -B "$src/build/release" -DCMAKE_BUILD_TYPE=Release -DORVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$src/build/release" -j"$(nproc)" >/dev/null
exec "$src/build/release/bin/orva" "${@:-demo}"
