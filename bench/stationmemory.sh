#!/usr/bin/env bash
# Memory per connected station: `server run bench`'s VmRSS before K stations connect and once they all
# hold their first question (`loadgen stations --think-ms 60000`), divided by K.
#   bench/stationmemory.sh [STATIONS] [ROUNDS]   default 2,000 stations, 3 rounds, each with a server of
#                                                its own. TS_BENCH_BUILD=dir takes the programs of that
#                                                build directory instead of a Release build in build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/benchrun.sh

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
stations=${1:-2000}
rounds=${2:-3}
ts_bench_programs server loadgen
ulimit -n 16384

work=$PWD/$build/stationmemory-workspace
server_pid=
loadgen_pid=
cleanup() { ts_bench_stop $loadgen_pid $server_pid; }
trap cleanup EXIT

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
for round in $(seq "$rounds"); do
    rm -rf "$work"
    "$bin/loadgen" workspace "$work"
    ts_bench_start_server "$work"
    sleep 1
    before=$(rss_kb "$server_pid")
    "$bin/loadgen" stations --port "$port" --stations "$stations" --rounds 1 --think-ms 60000 \
        --max-seconds 30 >/dev/null &
    loadgen_pid=$!
    sleep 6
    after=$(rss_kb "$server_pid")
    kill -INT "$loadgen_pid" 2>/dev/null || true
    wait "$loadgen_pid" 2>/dev/null || true
    loadgen_pid=
    ts_bench_stop "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=
    echo "round=$round stations=$stations before_kb=$before after_kb=$after" \
        "per_station_kb=$(awk -v a="$after" -v b="$before" -v k="$stations" 'BEGIN { printf "%.1f", (a - b) / k }')"
done
