#!/usr/bin/env bash
# Builds the tests that start threads with clang's ThreadSanitizer and runs them; any data race
# or other report fails the run.
# Usage: scripts/tsan.sh [build-root]   (default: ./build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
jobs=$(nproc)
dir="$root/tsan"

CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_TSAN=ON \
    >/dev/null
# The shared library and the modules are built too: the tests load them.
cmake --build "$dir" -j"$jobs" --target test_platform test_threads orvakit \
    $(cmake --build "$dir" --target help | sed -n 's/^\.\.\. \(nxzf[a-z0-9]*\)$/\1/p') >/dev/null

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 exitcode=66"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TMPDIR="$tmp"
status=0
for program in test_platform test_threads; do
    if "$dir/bin/$program" --gtest_brief=1 >"$dir/$program.log" 2>&1; then
        echo "tsan $program: clean, $(grep -ho 'PASSED.*' "$dir/$program.log" | head -1)"
    else
        echo "tsan $program: FAILED (log $dir/$program.log)"
        tail -n 60 "$dir/$program.log"
        status=1
    fi
done
exit $status
