#!/usr/bin/env bash
# Runs the codec and temporary-file tests under valgrind memcheck in a build without sanitizers:
# any read of uninitialised memory, invalid access or leak at exit fails the run.
# Usage: scripts/valgrind.sh [build-root]   (default: ./build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
jobs=$(nproc)
dir="$root/valgrind"

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$jobs" --target test_modules test_store test_platform test_interop \
    $(cmake --build "$dir" --target help | sed -n 's/^\.\.\. \(nxzf[a-z0-9]*\)$/\1/p') >/dev/null

# program and test filter
runs=(
    "test_modules *"
    "test_store *Codec*:*Disk*:*StorageMap*:*Tile*:*SplitTiles*:*MemoryInfo*:*TempFiles*"
    "test_platform *Files*"
    "test_interop *Dib*:*MemoryFile*:*IoHooks*"
)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TMPDIR="$tmp"

run_one() {
    local program=${1%% *} filter=${1#* }
    local log="$dir/valgrind-$program.log"
    if valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
        --errors-for-leak-kinds=definite,indirect --track-origins=yes --log-file="$log" \
        "$dir/bin/$program" --gtest_filter="$filter" --gtest_brief=1 >"$log.out" 2>&1; then
        echo "valgrind $program ($filter): clean, $(grep -ho 'PASSED.*' "$log.out" | head -1)"
    else
        echo "valgrind $program ($filter): FAILED (log $log)"
        tail -n 40 "$log" "$log.out"
        return 1
    fi
}
export -f run_one
export dir
printf '%s\n' "${runs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
left=$(find "$tmp" -mindepth 1 | wc -l)
if (( left != 0 )); then
    echo "valgrind: $left entries left in the temporary folder"
    exit 1
fi
