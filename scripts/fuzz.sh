#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a share of a time
# budget. Any crash, sanitizer report, timeout or out-of-memory fails the run; the input that
# caused it is copied into fuzz/regressions/<target>/, which the normal test run replays.
# Usage: scripts/fuzz.sh [build-root] [budget-seconds]   (defaults: ./build, 600)
#   The budget is wall time for all targets together: targets run one per core at once.
#   ORVA_FUZZ_TARGETS="a b" restricts the run; ORVA_FUZZ_ARGS adds libFuzzer flags.
# A long campaign: scripts/fuzz-campaign.sh (docs/security.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-build}
budget=${2:-600}
cores=$(nproc)

dir="$root/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_FUZZ=ON \
    -DORVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$cores" --target fuzz_targets >/dev/null

targets=(${ORVA_FUZZ_TARGETS:-$(sed -n 's/^set(ORVA_FUZZ_TARGETS \(.*\))$/\1/p' fuzz/CMakeLists.txt)})
if (( ${#targets[@]} == 0 )); then
    echo "fuzz: no targets found in fuzz/CMakeLists.txt" >&2
    exit 1
fi
rounds=$(( (${#targets[@]} + cores - 1) / cores ))
seconds=$(( budget / rounds ))
(( seconds > 0 )) || seconds=1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
    local t=$1 corpus="$dir/corpus/$1" art="$dir/artifacts/$1" log="$dir/logs/$1.log"
    mkdir -p "$corpus" "$art" "$(dirname "$log")"
    rm -f "$art"/*
    # New inputs go to the first folder (the working corpus); seeds and findings are read only.
    local inputs=("$corpus")
    for d in "fuzz/seeds/$t" "fuzz/regressions/$t"; do
        [[ -d "$d" ]] && inputs+=("$d")
    done
    # The BMP suite beside the source tree seeds the DIB reader when it is there.
    if [[ $t == dib_reader ]]; then
        for d in ../shared/testdata/bmpsuite/{g,q,b}; do
            [[ -d "$d" ]] && inputs+=("$d")
        done
    fi
    local rc=0
    "$dir/bin/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2560 -timeout=25 \
        -print_final_stats=1 -artifact_prefix="$art/" ${ORVA_FUZZ_ARGS:-} \
        "${inputs[@]}" >"$log" 2>&1 || rc=$?
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    local found=0
    for f in "$art"/*; do
        [[ -f "$f" ]] || continue
        mkdir -p "fuzz/regressions/$t"
        cp "$f" "fuzz/regressions/$t/$(basename "$f")"
        found=$((found + 1))
    done
    if (( rc == 0 && found == 0 )); then
        echo "fuzz $t: ok, ${runs:-?} runs in ${seconds}s"
    else
        echo "fuzz $t: FAILED (exit $rc, $found finding(s) copied to fuzz/regressions/$t/; log $log)"
        grep -m5 -E 'ERROR|SUMMARY|check failed|runtime error' "$log" | sed 's/^/    /' || true
        # The input itself, so that a finding can be recreated from the log alone.
        for f in "$art"/*; do
            [[ -f "$f" ]] && echo "    $(basename "$f") base64: $(base64 -w0 "$f" | head -c 4000)"
        done
        return 1
    fi
}
export -f run_one
export dir seconds

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$cores" -I{} bash -c 'run_one "$@"' _ {} || status=1
if (( status == 0 )); then
    echo "fuzz: ${#targets[@]} targets, ${seconds}s each on $cores cores, no findings"
else
    echo "fuzz: FINDINGS (see above)"
fi
exit $status
