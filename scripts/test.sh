#!/usr/bin/env bash
# Builds and runs every test: a 64-bit build under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a 32-bit build. Any sanitizer report fails the run.
# Usage: scripts/test.sh [build-root]   (default: ./build)
# The full output of each build and test run goes to <build-root>/test-<build>.log; the terminal
# gets the steps, the failures (if any) and one summary line per build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
jobs=$(nproc)
mkdir -p "$root"

# run_suite NAME DIR: runs ctest in DIR, logs to $root/test-NAME.log, prints "NAME: N passed,
# M failed" (and ctest's list of failures); returns ctest's status.
run_suite() {
    local name=$1 dir=$2 log="$root/test-$1.log" rc=0
    (cd "$dir" && ctest -j"$jobs" --output-on-failure --timeout 900) >>"$log" 2>&1 || rc=$?
    local total failed
    total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$log" | tail -1)
    failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
    if (( rc != 0 )); then
        sed -n '/The following tests FAILED/,$p' "$log" | head -40
        grep -B2 -A25 -E '\*\*\*Failed|\*\*\*Exception|Subprocess aborted' "$log" | head -200 || true
    fi
    echo "$name: $(( ${total:-0} - ${failed:-0} )) passed, ${failed:-0} failed"
    echo "    (full log: $log)"
    return $rc
}

# build NAME ARGS...: cmake --build with its output in the suite's log (shown on failure).
build() {
    local name=$1 log="$root/test-$1.log"
    shift
    if ! cmake --build "$@" >>"$log" 2>&1; then
        grep -E -A5 'error|Error' "$log" | head -80
        echo "$name: build FAILED (full log: $log)"
        return 1
    fi
}

scripts/deps.sh --32

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== 64-bit build with sanitizers"
: >"$root/test-asan.log"
cmake -S . -B "$root/asan" -DCMAKE_BUILD_TYPE=Debug -DORVA_SANITIZE=ON -DORVA_BUILD_BENCH=ON >>"$root/test-asan.log"
build asan "$root/asan" -j"$jobs"
run_suite asan "$root/asan"

echo "== 32-bit build"
gtest32="$root/gtest32"
if [[ ! -f "$gtest32/install/lib/libgtest.a" ]]; then
    cmake -S /usr/src/googletest -B "$gtest32/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DBUILD_GMOCK=OFF \
        -DCMAKE_INSTALL_PREFIX="$PWD/$gtest32/install" >/dev/null
    cmake --build "$gtest32/build" -j"$jobs" >/dev/null
    cmake --install "$gtest32/build" >/dev/null
fi
: >"$root/test-m32.log"
cmake -S . -B "$root/m32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
    -DCMAKE_PREFIX_PATH="$PWD/$gtest32/install" -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu >>"$root/test-m32.log"
build m32 "$root/m32" -j"$jobs"
run_suite m32 "$root/m32"
