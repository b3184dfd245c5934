# The parts the benchmark scripts share, sourced from the repository's root: the build their programs
# come from, and `server run bench` started and stopped.

# ts_bench_programs TARGET...: builds the targets in TS_BENCH_BUILD, or else in a Release build in
# build-bench; sets build to that folder and bin to its programs.
ts_bench_programs() {
    build=${TS_BENCH_BUILD:-}
    if [ -z "$build" ]; then
        build=build-bench
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTS_BENCH=ON >/dev/null
    fi
    cmake --build "$build" --target "$@" --parallel "$(nproc)" >/dev/null
    bin=$PWD/$build/bin
}

# ts_bench_start_server WORK: starts `server run bench` in the workspace WORK (its output in
# WORK/server.log); sets server_pid, and port once the run listens. Fails, showing the log, when it
# does not within 10 s.
ts_bench_start_server() {
    (cd "$1" && exec "$bin/server" run bench </dev/null >"$1/server.log" 2>&1) &
    server_pid=$!
    for _ in $(seq 100); do
        grep -q '^Порт диалога' "$1/server.log" 2>/dev/null && break
        sleep 0.1
    done
    port=$(sed -n 's/^Порт диалога \([0-9]*\),.*/\1/p' "$1/server.log")
    [ -n "$port" ] || { cat "$1/server.log"; return 1; }
}

# ts_bench_stop PID...: the first interrupt stops a run taking examinees, the second ends it; either may
# find the process gone.
ts_bench_stop() {
    local pid
    for pid in "$@"; do
        kill -INT "$pid" 2>/dev/null || true
    done
    sleep 0.3
    for pid in "$@"; do
        kill -INT "$pid" 2>/dev/null || true
    done
}
