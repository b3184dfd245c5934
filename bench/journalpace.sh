#!/usr/bin/env bash
# The journal's wait at a classroom's pace: 500 stations at 0-100 ms think against one `server run
# bench`, without the journal and with it (--resume), the two alternating, then bench_append's flush
# in the same directory. What the journal adds to p50 is printed in flushes of bench_append's figure.
#   bench/journalpace.sh [ROUNDS]   rounds of both configurations (default 5). TS_BENCH_BUILD=dir takes
#                                   the programs of that build directory instead of a Release build in
#                                   build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/benchrun.sh

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
rounds=${1:-5}
ts_bench_programs server loadgen bench_append
ulimit -n 8192

# On the disk, not in memory: the journal is flushed there.
work=$PWD/$build/journalpace-workspace
rm -rf "$work"
"$bin/loadgen" workspace "$work"
results=$work/results.txt
server_pid=
cleanup() { ts_bench_stop $server_pid; }
trap cleanup EXIT

ts_bench_start_server "$work"

run() {
    "$bin/loadgen" stations --port "$port" --stations 500 --rounds 1 --think-ms 50 --max-seconds 120 "$@" |
        tee -a "$results"
}
for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        run
        run --resume
    else
        run --resume
        run
    fi
done
flush_us=$(cd "$work" && "$bin/bench_append" --benchmark_filter=BM_AppendFileBytesDurably \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '/_median/ { print $3 / 1e6 }')

echo "== median over $rounds rounds; bench_append's flush ${flush_us} ms"
awk -v flush="$flush_us" '
    { delete v; for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
      r = v["resume"]; c = ++n[r]; p50[r, c] = v["p50_ms"]; p99[r, c] = v["p99_ms"]
      ok[r] += v["finished"] == "yes" && v["errors"] == 0 }
    function middle(a, r, count,   j, k, t, s) {
        for (j = 1; j <= count; ++j) s[j] = a[r, j]
        for (j = 2; j <= count; ++j) for (k = j; k > 1 && s[k] + 0 < s[k - 1] + 0; --k) { t = s[k]; s[k] = s[k - 1]; s[k - 1] = t }
        return s[int((count + 1) / 2)] }
    END { off = middle(p50, 0, n[0]); on = middle(p50, 1, n[1])
          print "journal\tp50_ms\tp99_ms\tclean_runs"
          print "off\t" off "\t" middle(p99, 0, n[0]) "\t" ok[0] "/" n[0]
          print "on\t" on "\t" middle(p99, 1, n[1]) "\t" ok[1] "/" n[1]
          printf "added to p50: %.3f ms, %.2f flushes\n", on - off, (flush > 0 ? (on - off) / flush : 0) }' \
    "$results"
