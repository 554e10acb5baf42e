#!/usr/bin/env bash
# A long fuzzing campaign for one target: rounds of libFuzzer workers on a corpus kept between
# rounds (build/fuzz/campaign/<target>), until the target has had at least the given CPU time and
# executions. Findings are copied into fuzz/regressions/<target>/ and stop the campaign.
# Usage: scripts/fuzz-campaign.sh target [workers] [cpu-seconds] [executions]
#   defaults: nproc workers, 3600 CPU-seconds, 10000000 executions
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
workers=${2:-$(nproc)}
want_cpu=${3:-3600}
want_runs=${4:-10000000}
dir=build/fuzz
bin="$dir/bin/fuzz_$target"
[[ -x "$bin" ]] || ORVA_FUZZ_TARGETS="$target" scripts/fuzz.sh build 1 >/dev/null
work="$dir/campaign/$target"
mkdir -p "$work/corpus" "$work/artifacts"
# Rounds of at most 10 minutes, short enough that a finding stops the campaign early.
round_seconds=$(( (want_cpu + workers - 1) / workers ))
(( round_seconds <= 600 )) || round_seconds=600
(( round_seconds >= 10 )) || round_seconds=10
cpu=0
runs=0
round=0
while (( cpu < want_cpu || runs < want_runs )); do
    round=$((round + 1))
    rm -f "$work"/fuzz-*.log
    inputs=("$work/corpus")
    for d in "fuzz/seeds/$target" "fuzz/regressions/$target"; do [[ -d "$d" ]] && inputs+=("$d"); done
    rc=0
    (cd "$work" && "$OLDPWD/$bin" -jobs="$workers" -workers="$workers" \
        -max_total_time="$round_seconds" -rss_limit_mb=2560 -timeout=25 -print_final_stats=1 \
        -artifact_prefix=artifacts/ "${inputs[@]/#/$OLDPWD/}") >/dev/null 2>&1 || rc=$?
    round_runs=$(cat "$work"/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
        awk '{s += $1} END {print s + 0}')
    runs=$((runs + round_runs))
    cpu=$((cpu + workers * round_seconds))
    echo "campaign $target: round $round, $runs executions, about ${cpu} CPU-seconds"
    if (( rc != 0 )) || compgen -G "$work/artifacts/*" >/dev/null; then
        mkdir -p "fuzz/regressions/$target"
        cp "$work"/artifacts/* "fuzz/regressions/$target/" 2>/dev/null || true
        echo "campaign $target: FINDINGS copied to fuzz/regressions/$target/ (logs in $work)"
        exit 1
    fi
done
echo "campaign $target: done, no findings"
