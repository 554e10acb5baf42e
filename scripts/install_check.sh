#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds a small C consumer against it, once
# through the CMake package and once through pkg-config; runs both and the installed orva.
# Usage: scripts/install_check.sh [build-root]   (default: ./build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-build}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake -S "$src" -B "$root/install-check" -DCMAKE_BUILD_TYPE=Release -DORVA_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$root/install-check" -j"$(nproc)" >/dev/null
cmake --install "$root/install-check" >/dev/null

"$prefix/bin/orva" --version
libdir=$(find "$prefix" -name liborvakit.so -printf '%h\n' | head -n 1)

cmake -S "$src/tests/consumer" -B "$root/consumer-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$root/consumer-cmake" >/dev/null
LD_LIBRARY_PATH="$libdir" "$root/consumer-cmake/consumer"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -o "$root/consumer-pc" "$src/tests/consumer/main.c" $(pkg-config --cflags --libs orvakit)
LD_LIBRARY_PATH="$libdir" "$root/consumer-pc"
echo "install check passed (prefix layout, CMake package, pkg-config, installed orva)"
