#!/usr/bin/env bash
# Builds the fuzz targets (clang, in build-fuzz) when needed and runs each for a while.
#   fuzz/run.sh [SECONDS] [TARGET...]   SECONDS per target (default 30); all targets when none is named
# Prints per target the runs, the coverage and the outcome; exits non-zero when any target found a
# crash, a hang, a leak or a sanitizer report. Findings are kept in build-fuzz/artifacts/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/deps.sh

case "${1:-}" in
    --help|-h)
        sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
        exit 0 ;;
esac
seconds=${1:-30}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "SECONDS must be a whole number, not '$seconds' (see --help)" >&2
    exit 2
fi

# target, -max_len, dictionary
targets=(
    "fuzz_loadtest 16384 testfile.dict"
    "fuzz_testingfile 4096 testfile.dict"
    "fuzz_protocol 16384 testfile.dict"
    "fuzz_serverini 4096 config.dict"
    "fuzz_clientini 2048 config.dict"
    "fuzz_dialogue 4096 dialogue.dict"
    "fuzz_parsequestion 2048 question.dict"
    "fuzz_discovery 1024 discovery.dict"
    "fuzz_bankimport 8192 bank.dict"
)
if [ $# -gt 0 ]; then
    chosen=()
    for wanted in "$@"; do
        found=
        for entry in "${targets[@]}"; do
            [ "${entry%% *}" = "$wanted" ] && chosen+=("$entry") && found=1
        done
        [ -n "$found" ] || { echo "unknown target: $wanted" >&2; exit 2; }
    done
    targets=("${chosen[@]}")
fi

ts_ensure_packages clang libclang-rt-14-dev
build=$root/build-fuzz
if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTS_FUZZ=ON -DTS_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target fuzzers --parallel "$(nproc)" >/dev/null

export UBSAN_OPTIONS=print_stacktrace=1
# Paths with a NUL byte are refused by Qt with a warning per open; they are expected here.
export QT_LOGGING_RULES=default.warning=false
# The targets write every input to a scratch file: memory-backed where there is such a directory.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
failed=0
printf '%-20s %12s %10s %8s %8s  %s\n' target runs exec/s cov ft outcome
for entry in "${targets[@]}"; do
    read -r name maxlen dict <<<"$entry"
    corpus=$build/corpus/$name
    artifacts=$build/artifacts/$name/
    log=$build/logs/$name.log
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    if [ "$name" = fuzz_loadtest ]; then
        # The demo tests, enciphered and in their plain source.
        for seed in examples/demo/Tests/*.tst examples/demo/Tests/*.txt; do
            [ -e "$corpus/${seed##*/}" ] || cp "$seed" "$corpus/"
        done
    fi
    started=$build/logs/$name.started
    touch "$started"
    status=0
    "$build/bin/$name" "$corpus" "fuzz/corpus/$name" -max_total_time="$seconds" -max_len="$maxlen" \
        -timeout=10 -rss_limit_mb=2048 -dict="fuzz/$dict" -artifact_prefix="$artifacts" \
        -print_final_stats=1 >"$log" 2>&1 || status=$?

    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    if [ "$status" -eq 0 ]; then
        outcome="no finding"
    else
        failed=1
        findings=$(find "$artifacts" -type f -newer "$started" -printf '%f ' 2>/dev/null || true)
        outcome="FINDING (exit $status) ${findings:-see $log}"
    fi
    printf '%-20s %12s %10s %8s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$outcome"
    if [ "$status" -ne 0 ]; then
        grep -m 5 -E 'ERROR|SUMMARY|invariant broken|deadly signal|Timeout' "$log" | sed 's/^/    /' || true
    fi
done
exit $failed
