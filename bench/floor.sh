#!/usr/bin/env bash
# The dialogue port against the floor: `loadgen stations` against `server run bench` and against
# floorserver (one thread, epoll, canned replies, no other work), side by side in one run, the two
# servers alternating. Closed loop at 100, 500 and 2,000 stations (the servers' processor time per
# answer), then 2,000 stations at 0-400 ms think (latency at a classroom's pace, every answer served).
#   bench/floor.sh [ROUNDS]   rounds of every configuration (default 3); the medians are printed last.
#                             TS_BENCH_BUILD=dir takes the programs of that build directory instead of
#                             a Release build in build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/benchrun.sh

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
rounds=${1:-3}
ts_bench_programs server loadgen floorserver
ulimit -n 16384 # 2,000 stations, each with its connection, on both sides

work=$PWD/$build/floor-workspace
rm -rf "$work"
"$bin/loadgen" workspace "$work"
results=$work/results.txt
server_pid=
floor_pid=
# A job started with & ignores SIGINT, and floorserver, unlike the server, does not take it back.
cleanup() {
    ts_bench_stop $server_pid
    [ -z "$floor_pid" ] || kill "$floor_pid" 2>/dev/null || true
}
trap cleanup EXIT

"$bin/floorserver" >"$work/floor.log" 2>&1 &
floor_pid=$!
ts_bench_start_server "$work"
server_port=$port
for _ in $(seq 100); do
    grep -q '^port=' "$work/floor.log" && break
    sleep 0.1
done
floor_port=$(sed -n 's/^port=//p' "$work/floor.log")
[ -n "$floor_port" ] || { cat "$work/floor.log"; exit 1; }

# run NAME PORT PID STATIONS ROUNDS THINK_MS
run() {
    "$bin/loadgen" stations --port "$2" --server-pid "$3" --stations "$4" --rounds "$5" --think-ms "$6" \
        --max-seconds 300 | sed "s/^/server=$1 /" | tee -a "$results"
}
for round in $(seq "$rounds"); do
    order=("ours $server_port $server_pid" "floor $floor_port $floor_pid")
    [ $((round % 2)) -eq 0 ] && order=("${order[1]}" "${order[0]}")
    for entry in "${order[@]}"; do
        read -r name port pid <<<"$entry"
        run "$name" "$port" "$pid" 100 20 0
        run "$name" "$port" "$pid" 500 4 0
        run "$name" "$port" "$pid" 2000 1 0
        run "$name" "$port" "$pid" 2000 1 200
    done
done

echo "== median over the rounds"
awk '
    { delete v; for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
      key = v["server"] " " v["stations"] " " v["think_ms"]; c = ++n[key]
      cpu[key, c] = v["server_cpu_us_per_answer"]; rate[key, c] = v["answers_per_s"]
      p50[key, c] = v["p50_ms"]; p99[key, c] = v["p99_ms"]; ok[key] += v["finished"] == "yes" && v["errors"] == 0 }
    function middle(a, key, count,   j, k, t, s) {
        for (j = 1; j <= count; ++j) s[j] = a[key, j]
        for (j = 2; j <= count; ++j) for (k = j; k > 1 && s[k] + 0 < s[k - 1] + 0; --k) { t = s[k]; s[k] = s[k - 1]; s[k - 1] = t }
        return s[int((count + 1) / 2)] }
    END { print "server\tstations\tthink_ms\tcpu_us_per_answer\tanswers_per_s\tp50_ms\tp99_ms\tclean_runs"
          for (key in n) { line = key; gsub(" ", "\t", line)
              print line "\t" middle(cpu, key, n[key]) "\t" middle(rate, key, n[key]) "\t" middle(p50, key, n[key]) "\t" middle(p99, key, n[key]) "\t" ok[key] "/" n[key] } }' \
    "$results" | { read -r heading; echo "$heading"; sort -k1,1r -k3,3n -k2,2n; }
