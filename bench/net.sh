#!/usr/bin/env bash
# Network benchmark over loopback: answers per second and answer latency of K stations against
# `server run`, and picture replies side by side with nginx serving the same files.
#   bench/net.sh [ROUNDS]   rounds of the picture comparison (default 3); TS_BENCH_CORE picks the core
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
rounds=${1:-3}
core=${TS_BENCH_CORE:-0}
http_port=${TS_BENCH_HTTP_PORT:-18080}

ts_ensure_packages nginx
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTS_BENCH=ON >/dev/null
cmake --build build-bench --target server loadgen --parallel "$(nproc)"
bin=$PWD/build-bench/bin
ulimit -n 8192 # 500 stations, each with its connection, on both sides

# On the disk, not in memory: the results log is flushed to the disk for every finished examinee.
work=$PWD/build-bench/net-workspace
rm -rf "$work"
"$bin/loadgen" workspace "$work"
results=$work/results.txt
server_pid=
nginx_pid=
cleanup() {
    # The second stop ends the run at once; either may find the process gone.
    if [ -n "$server_pid" ]; then
        kill -INT "$server_pid" 2>/dev/null || true
        sleep 0.3
        kill -INT "$server_pid" 2>/dev/null || true
    fi
    # The master's own pid file names it even where the launcher's pid does not; it takes its
    # worker with it.
    if [ -s "$work/nginx.pid" ]; then
        kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    fi
    if [ -n "$nginx_pid" ]; then
        kill "$nginx_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

pin() { taskset -c "$core" "$@"; }

(cd "$work" && exec "$bin/server" run bench </dev/null >"$work/server.log" 2>&1) &
server_pid=$!
for _ in $(seq 50); do
    grep -q '^Порт диалога' "$work/server.log" 2>/dev/null && break
    sleep 0.2
done
ports=$(sed -n 's/^Порт диалога \([0-9]*\), порт рисунков \([0-9]*\)$/\1 \2/p' "$work/server.log")
[ -n "$ports" ] || { cat "$work/server.log"; echo "the server did not open its ports" >&2; exit 1; }
read -r dialogue_port picture_port <<<"$ports"

cat >"$work/nginx.conf" <<EOF
user root;
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    server { listen 127.0.0.1:$http_port; root $work/Tests; }
}
EOF
taskset -c "$core" nginx -c "$work/nginx.conf" -p "$work" -e "$work/nginx-error.log" &
nginx_pid=$!
sleep 1

# Stations are other machines in a classroom: first the server and the generator share both cores as
# the system sees fit, then all three on one core, as for the pictures.
stations() {
    local run=$1
    for k in 1 50 500; do
        $run "$bin/loadgen" stations --port "$dialogue_port" --stations "$k" --rounds $((k == 1 ? 200 : k == 50 ? 20 : 2)) | tee -a "$results"
    done
    $run "$bin/loadgen" stations --port "$dialogue_port" --stations 500 --rounds 1 --think-ms 50 | tee -a "$results"
}
echo "== stations (server and generator on both cores)"
stations ""
taskset -a -p -c "$core" "$server_pid" >/dev/null
echo "== stations (server on core $core, generator on the same core)"
stations pin

# The picture path as the server's questions name it: its current directory, then Work\..\Tests.
stored_dir=$(cd "$work" && pwd -P | sed 's#/#\\#g')'\Work\..\Tests'
own() { pin "$bin/loadgen" pictures --port "$picture_port" --path "$stored_dir\\$1" --bytes "$2" --concurrency "$3" --requests 20000; }
web() { pin "$bin/loadgen" pictures --http --port "$http_port" --path "/$1" --bytes "$2" --concurrency "$3" --requests 20000; }
echo "== pictures, $rounds rounds, the two servers alternating"
for round in $(seq "$rounds"); do
    for picture in "pic2k.gif 2048" "pic60k.gif 61440"; do
        read -r name bytes <<<"$picture"
        for concurrency in 16 64; do
            if [ $((round % 2)) -eq 1 ]; then
                own "$name" "$bytes" "$concurrency" | tee -a "$results"
                web "$name" "$bytes" "$concurrency" | tee -a "$results"
            else
                web "$name" "$bytes" "$concurrency" | tee -a "$results"
                own "$name" "$bytes" "$concurrency" | tee -a "$results"
            fi
        done
    done
done

echo "== median over the rounds"
grep '^mode=pictures' "$results" | awk '
    { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
      key = v["server"] " " v["bytes"] " " v["concurrency"]
      n[key]++; rate[key, n[key]] = v["replies_per_s"]; p99[key, n[key]] = v["p99_ms"] }
    function median(a, key, count,   i, j, t, s) {
        for (i = 1; i <= count; ++i) s[i] = a[key, i]
        for (i = 2; i <= count; ++i) for (j = i; j > 1 && s[j] + 0 < s[j - 1] + 0; --j) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
        return s[int((count + 1) / 2)] }
    END { printf "%-6s %6s %5s %12s %8s\n", "server", "bytes", "conc", "replies/s", "p99 ms"
          for (key in n) { split(key, k, " "); printf "%-6s %6s %5s %12s %8s\n", k[1], k[2], k[3], median(rate, key, n[key]), median(p99, key, n[key]) } }' |
    sort -k2,2n -k3,3n -k1,1
