#!/usr/bin/env bash
# Builds and runs every test: a 64-bit build under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a 32-bit build. Any sanitizer report fails the run.
# Usage: scripts/test.sh [build-root]   (default: ./build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
jobs=$(nproc)

scripts/deps.sh --32

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== 64-bit build with sanitizers"
cmake -S . -B "$root/asan" -DCMAKE_BUILD_TYPE=Debug -DORVA_SANITIZE=ON -DORVA_BUILD_BENCH=ON >/dev/null
cmake --build "$root/asan" -j"$jobs"
(cd "$root/asan" && ctest -j"$jobs" --output-on-failure --timeout 900)
echo "tests: 64-bit ASan + UBSan build passed"

echo "== 32-bit build"
gtest32="$root/gtest32"
if [[ ! -f "$gtest32/install/lib/libgtest.a" ]]; then
    cmake -S /usr/src/googletest -B "$gtest32/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DBUILD_GMOCK=OFF \
        -DCMAKE_INSTALL_PREFIX="$PWD/$gtest32/install" >/dev/null
    cmake --build "$gtest32/build" -j"$jobs" >/dev/null
    cmake --install "$gtest32/build" >/dev/null
fi
cmake -S . -B "$root/m32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
    -DCMAKE_PREFIX_PATH="$PWD/$gtest32/install" -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu >/dev/null
cmake --build "$root/m32" -j"$jobs"
(cd "$root/m32" && ctest -j"$jobs" --output-on-failure --timeout 900)
echo "tests: 32-bit build passed"
