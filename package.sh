#!/usr/bin/env bash
# Builds the Debian packages (Release, the programs only) into dist/ and checks their contents.
#   dist/tstest-examiner_VERSION_ARCH.deb  tstest-server, tstest-tsttool, tstest-editor, the demo workspace
#   dist/tstest-station_VERSION_ARCH.deb   tstest-client and /etc/tstest/client.ini
# Install on a station or the examiner's computer with: apt install ./dist/tstest-station_*.deb
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
fi

# dpkg-shlibdeps (dpkg-dev) and file find the Qt packages the programs need; lintian checks the
# packages against Debian's policy.
ts_ensure_packages dpkg-dev file lintian
# The build's output goes to a log; what is shown is its progress, every compiler warning, and on a
# failure the errors.
mkdir -p build-package
log=build-package/build.log
echo "Building the programs (Release) in build-package; the whole output: $log"
# -s: the programs are linked stripped, as Debian's policy wants them installed (they are installed
# as programs, which CPack's stripping does not reach).
if ! ts_build build-package Release -DCMAKE_INSTALL_PREFIX=/usr -DTS_TESTS=OFF -DTS_BENCH=OFF -DTS_FUZZ=OFF \
    -DCMAKE_EXE_LINKER_FLAGS=-s \
    2>&1 | tee "$log" | awk '/^\[[0-9]+\/[0-9]+\]/ { s = $1; gsub(/[][]/, "", s); split(s, step, "/"); if (step[1] % 25 == 0 || step[1] == step[2]) print "  step " step[1] " of " step[2] }
                           /warning:|error:/ { print }'; then
    echo "The build failed: $log" >&2
    exit 1
fi
echo "Packing…"
rm -f dist/tstest-*.deb
(cd build-package && cpack -G DEB >>build.log 2>&1) || { echo "Packing failed: $log" >&2; exit 1; }
rm -rf dist/_CPack_Packages
packaging/check-packages.sh dist
ls -1 dist/tstest-*.deb
