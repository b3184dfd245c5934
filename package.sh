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

# dpkg-shlibdeps (dpkg-dev) and file find the Qt packages the programs need.
ts_ensure_packages dpkg-dev file
ts_build build-package Release -DCMAKE_INSTALL_PREFIX=/usr -DTS_TESTS=OFF -DTS_BENCH=OFF -DTS_FUZZ=OFF
rm -f dist/tstest-*.deb
(cd build-package && cpack -G DEB >/dev/null)
rm -rf dist/_CPack_Packages
packaging/check-packages.sh dist
