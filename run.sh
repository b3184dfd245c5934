#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts the main job on the demo workspace.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2p' "$0" | sed 's/^# //'
    exit 0
fi

ts_ensure_packages
# Only the programs it starts; the tests are test.sh's.
TS_TARGETS="server client tsttool" ts_build build-release Release -DTS_BENCH=OFF
bin=$PWD/build-release/bin

cd examples/demo
status=0
for test in Tests/*.tst; do
    "$bin/tsttool" check "$test" || status=1
done
[ $status -eq 0 ] || exit $status

# With a display, the examiner's console opens on the demo workspace; without one, the testing
# Work/demo.tss runs headless: the server prints its states, the ports it listens on and how to stop
# it (Ctrl+C, or a line "stop"; a second time ends at once).
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Starting the console (in examples/demo); the station: $bin/client"
    exec "$bin/server"
fi
echo "Starting: server run demo (in examples/demo)"
exec "$bin/server" run demo
