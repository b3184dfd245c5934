#!/usr/bin/env bash
# Memory per connected station: `server run bench`'s VmRSS before K stations connect and once they all
# hold their first question (`loadgen stations --think-ms 60000`), divided by K.
#   bench/stationmemory.sh [STATIONS] [ROUNDS]   default 2,000 stations, 3 rounds, each with a server of
#                                                its own. TS_BENCH_BUILD=dir takes the programs of that
#                                                build directory instead of a Release build in build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
stations=${1:-2000}
rounds=${2:-3}
build=${TS_BENCH_BUILD:-}
if [ -z "$build" ]; then
    build=build-bench
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTS_BENCH=ON >/dev/null
fi
cmake --build "$build" --target server loadgen --parallel 3 >/dev/null
bin=$PWD/$build/bin
ulimit -n 16384

work=$PWD/$build/stationmemory-workspace
server_pid=
loadgen_pid=
cleanup() {
    for pid in $loadgen_pid $server_pid; do
        kill -INT "$pid" 2>/dev/null || true
    done
    sleep 0.3
    [ -z "$server_pid" ] || kill -INT "$server_pid" 2>/dev/null || true
}
trap cleanup EXIT

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
for round in $(seq "$rounds"); do
    rm -rf "$work"
    "$bin/loadgen" workspace "$work"
    (cd "$work" && exec "$bin/server" run bench </dev/null >"$work/server.log" 2>&1) &
    server_pid=$!
    for _ in $(seq 100); do
        grep -q '^Порт диалога' "$work/server.log" 2>/dev/null && break
        sleep 0.1
    done
    port=$(sed -n 's/^Порт диалога \([0-9]*\),.*/\1/p' "$work/server.log")
    [ -n "$port" ] || { cat "$work/server.log"; exit 1; }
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
    kill -INT "$server_pid"
    sleep 0.3
    kill -INT "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
    echo "round=$round stations=$stations before_kb=$before after_kb=$after" \
        "per_station_kb=$(awk -v a="$after" -v b="$before" -v k="$stations" 'BEGIN { printf "%.1f", (a - b) / k }')"
done
