#!/usr/bin/env bash
# Network benchmark over loopback: answers per second and answer latency of K stations against
# `server run`, 500 stations with the run journal and without, and picture replies side by side with
# nginx serving the same files.
#   bench/net.sh [ROUNDS]   rounds of the journal and picture comparisons (default 3); TS_BENCH_CORE
#                           picks the core; TS_BENCH_BASELINE=path/to/server adds that build's server
#                           to the journal comparison, alternating with this one;
#                           TS_BENCH_PICTUREPORTS="system portable" the picture port's send paths
#                           (PICTUREPORT) compared with nginx, the first one for the stations too
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi
rounds=${1:-3}
core=${TS_BENCH_CORE:-0}
baseline=${TS_BENCH_BASELINE:-}
http_port=${TS_BENCH_HTTP_PORT:-18080}
read -r -a picture_ports <<<"${TS_BENCH_PICTUREPORTS:-system portable}"

ts_ensure_packages nginx
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTS_BENCH=ON >/dev/null
cmake --build build-bench --target server loadgen --parallel "$(nproc)"
bin=$PWD/build-bench/bin
ulimit -n 8192 # 500 stations, each with its connection, on both sides

# On the disk, not in memory: the results log is flushed to the disk for every finished examinee.
work=$PWD/build-bench/net-workspace
baseline_work=$PWD/build-bench/net-workspace-baseline
rm -rf "$work" "$baseline_work" "$work"-picture-*
"$bin/loadgen" workspace "$work"
echo "PICTUREPORT=${picture_ports[0]}" >>"$work/server.ini"
results=$work/results.txt
journal_results=$work/journal-results.txt
server_pid=
baseline_pid=
picture_pids=
nginx_pid=
cleanup() {
    # The second stop ends a run at once; either may find the process gone.
    for pid in $server_pid $baseline_pid $picture_pids; do
        kill -INT "$pid" 2>/dev/null || true
        sleep 0.3
        kill -INT "$pid" 2>/dev/null || true
    done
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

# The median of each value over the rounds, per key: median KEYS VALUES < lines of name=value pairs.
median() {
    awk -v keys="$1" -v values="$2" '
        BEGIN { nk = split(keys, kn, " "); nv = split(values, vn, " ") }
        { delete v; for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
          key = v[kn[1]]; for (i = 2; i <= nk; ++i) key = key " " v[kn[i]]
          c = ++n[key]; for (i = 1; i <= nv; ++i) got[key, i, c] = v[vn[i]] }
        function middle(key, i, count,   j, k, t, s) {
            for (j = 1; j <= count; ++j) s[j] = got[key, i, j]
            for (j = 2; j <= count; ++j) for (k = j; k > 1 && s[k] + 0 < s[k - 1] + 0; --k) { t = s[k]; s[k] = s[k - 1]; s[k - 1] = t }
            return s[int((count + 1) / 2)] }
        END { line = keys " " values; gsub(" ", "\t", line); print line
              for (key in n) { line = key; gsub(" ", "\t", line)
                  for (i = 1; i <= nv; ++i) line = line "\t" middle(key, i, n[key])
                  print line } }' | { read -r heading; echo "$heading"; sort -t"$(printf '\t')" -k1,1n -k2,2n -k3,3n; }
}

# start_server BINARY WORKSPACE: `server run bench` there; sets started_pid and started_ports (the
# dialogue port and the picture port).
start_server() {
    (cd "$2" && exec "$1" run bench </dev/null >"$2/server.log" 2>&1) &
    started_pid=$!
    for _ in $(seq 50); do
        grep -q '^Порт диалога' "$2/server.log" 2>/dev/null && break
        sleep 0.2
    done
    started_ports=$(sed -n 's/^Порт диалога \([0-9]*\), порт рисунков \([0-9]*\)$/\1 \2/p' "$2/server.log")
    [ -n "$started_ports" ] || { cat "$2/server.log"; echo "the server did not open its ports" >&2; exit 1; }
}
start_server "$bin/server" "$work"
server_pid=$started_pid
read -r dialogue_port picture_port <<<"$started_ports"
# The other send paths of the picture port, each in a server of its own on a copy of the workspace.
picture_servers=("${picture_ports[0]} $picture_port")
for mode in "${picture_ports[@]:1}"; do
    "$bin/loadgen" workspace "$work-picture-$mode"
    echo "PICTUREPORT=$mode" >>"$work-picture-$mode/server.ini"
    start_server "$bin/server" "$work-picture-$mode"
    picture_pids="$picture_pids $started_pid"
    taskset -a -p -c "$core" "$started_pid" >/dev/null
    picture_servers+=("$mode ${started_ports#* }")
done
builds=("this $dialogue_port")
if [ -n "$baseline" ]; then
    "$bin/loadgen" workspace "$baseline_work"
    start_server "$baseline" "$baseline_work"
    baseline_pid=$started_pid
    builds+=("baseline ${started_ports% *}")
fi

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

# The journal's cost: with --resume every line a station sends is journaled and answered only once the
# journal is on the disk; the plain dialogue is not journaled. Both on both cores; the configurations
# (and the builds) alternate, each round in the order opposite to the one before.
journal_rows() {
    local build port resume
    for entry in "$@"; do
        read -r build port resume <<<"$entry"
        "$bin/loadgen" stations --port "$port" --stations 500 --rounds 2 $resume |
            sed "s/^/build=$build /" | tee -a "$journal_results"
        "$bin/loadgen" stations --port "$port" --stations 500 --rounds 1 --think-ms 50 $resume |
            sed "s/^/build=$build /" | tee -a "$journal_results"
    done
}
configurations=()
for entry in "${builds[@]}"; do
    configurations+=("$entry" "$entry --resume")
done
reversed=()
for ((i = ${#configurations[@]} - 1; i >= 0; --i)); do
    reversed+=("${configurations[i]}")
done
echo "== 500 stations, journal off and on, $rounds rounds alternating (both cores)"
for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        journal_rows "${configurations[@]}"
    else
        journal_rows "${reversed[@]}"
    fi
done
echo "== journal off (resume 0) and on (resume 1), median over the rounds"
median "think_ms resume build" "answers_per_s p50_ms p99_ms question_p99_ms result_p99_ms" <"$journal_results"

taskset -a -p -c "$core" "$server_pid" >/dev/null
echo "== stations (server on core $core, generator on the same core)"
stations pin

# The picture path as the server's questions name it: its current directory, then Work\..\Tests.
picture_path() { echo "$(cd "$1" && pwd -P | sed 's#/#\\#g')"'\Work\..\Tests\'"$2"; }
own() {
    local mode=$1 port=$2 dir=$work
    [ "$mode" = "${picture_ports[0]}" ] || dir=$work-picture-$mode
    pin "$bin/loadgen" pictures --port "$port" --path "$(picture_path "$dir" "$3")" --bytes "$4" --concurrency "$5" --requests 20000 |
        sed "s/server=own/server=$mode/"
}
web() { pin "$bin/loadgen" pictures --http --port "$http_port" --path "/$1" --bytes "$2" --concurrency "$3" --requests 20000 | sed 's/server=http/server=nginx/'; }
echo "== pictures, $rounds rounds, the servers alternating (${picture_ports[*]} and nginx)"
for round in $(seq "$rounds"); do
    for picture in "pic2k.gif 2048" "pic60k.gif 61440"; do
        read -r name bytes <<<"$picture"
        for concurrency in 16 64; do
            runs=()
            for entry in "${picture_servers[@]}"; do
                runs+=("own $entry")
            done
            runs+=("web")
            if [ $((round % 2)) -eq 0 ]; then
                reversed=()
                for ((i = ${#runs[@]} - 1; i >= 0; --i)); do
                    reversed+=("${runs[i]}")
                done
                runs=("${reversed[@]}")
            fi
            for run in "${runs[@]}"; do
                read -r kind mode port <<<"$run"
                if [ "$kind" = web ]; then
                    web "$name" "$bytes" "$concurrency" | tee -a "$results"
                else
                    own "$mode" "$port" "$name" "$bytes" "$concurrency" | tee -a "$results"
                fi
            done
        done
    done
done

echo "== median over the rounds"
grep '^mode=pictures' "$results" | median "bytes concurrency server" "replies_per_s p99_ms"
