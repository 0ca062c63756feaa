#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]
#
# Runs each fuzz target of BUILD_DIR/fuzzers (all of them when none is named) for
# SECONDS, or until it has made FUZZ_RUNS executions when that is set and comes
# first, on a corpus that starts from the seeds of fuzz/make_seeds.py and keeps
# growing across runs (BUILD_DIR/corpus/<target>). An input that crashes a target
# or breaks one of its checks is kept in BUILD_DIR/findings/<target>/ and makes the
# run fail. Prints libFuzzer's own count of executions per target.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in "$build"/fuzzers/fuzz_*; do targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

seeds="$build/seeds"
rm -rf "$seeds"
python3 "$here/fuzz/make_seeds.py" "$seeds" "$here/../shared" || exit 1

status=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    log="$build/findings/$target.log"
    # Sanitizer reports end the run; a slow input (over 25 s) counts as a finding too.
    "$build/fuzzers/fuzz_$target" "$corpus" "$seeds/$target" -max_total_time="$seconds" \
        ${FUZZ_RUNS:+-runs="$FUZZ_RUNS"} \
        -timeout=25 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$log" 2>&1
    result=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ $result -ne 0 ]; then
        status=1
        echo "fuzz $target: FINDING after ${runs:-?} executions (exit $result); input in $findings, log $log"
        grep -m 20 -E 'ERROR|SUMMARY|runtime error|==[0-9]+==' "$log"
    else
        echo "fuzz $target: ${runs:-?} executions, no finding"
    fi
done
exit $status
