#!/usr/bin/env bash
# Builds the library and the orva tool (Release) and runs orva with the given arguments
# (default: `sample`, the built-in sample picture).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null
exec build/release/bin/orva "${@:-sample}"
