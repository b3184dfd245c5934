#!/usr/bin/env bash
# Installs the packages of dist/ on this machine with apt, starts every installed program with
# --version, lets the installed console make a user's workspace from the installed demo, and removes
# the packages again (apt remove keeps /etc/tstest/client.ini, the purge takes it). As root, on a machine
# where they are not installed yet (CI's fresh one). Exits 1 on any fault, 2 when it cannot start.
set -uo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "installing packages needs root" >&2; exit 2; }
for package in tstest-examiner tstest-station; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        echo "$package is installed already: left as it is" >&2
        exit 2
    fi
done
examiner=(dist/tstest-examiner_*.deb)
station=(dist/tstest-station_*.deb)
[ -f "${examiner[0]}" ] && [ -f "${station[0]}" ] || { echo "no packages in dist/ (./package.sh)" >&2; exit 2; }
version=$(dpkg-deb -f "${examiner[0]}" Version)

faults=0
fault() {
    echo "FAULT: $*" >&2
    faults=1
}
scratch=$(mktemp -d)
removed=0
cleanup() {
    [ $removed -eq 1 ] || dpkg --purge tstest-examiner tstest-station >/dev/null 2>&1
    rm -rf "$scratch"
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./${examiner[0]}" "./${station[0]}" || { echo "apt install failed" >&2; exit 1; }

# command, the output it must print
checks=("tstest-server --version|server $version"
        "tstest-tsttool --version|tsttool $version"
        "tstest-editor --version|editor $version"
        "tstest-client --version|client $version")
for check in "${checks[@]}"; do
    command=${check%%|*} wanted=${check#*|}
    shown=$(cd "$scratch" && QT_QPA_PLATFORM=offscreen timeout 20 $command 2>&1)
    status=$?
    [ $status -eq 0 ] && [ "$shown" = "$wanted" ] || fault "$command: exit $status, printed \"$shown\", not \"$wanted\""
done
shown=$(cd "$scratch" && tstest-tsttool check /usr/share/tstest/demo/Tests/physics.tst 2>&1) ||
    fault "tstest-tsttool check of the installed demo: $shown"

# The console started outside a workspace (as from the menu) makes the user's from the installed demo.
mkdir -p "$scratch/home" "$scratch/elsewhere"
(cd "$scratch/elsewhere" && HOME=$scratch/home XDG_DATA_HOME= QT_QPA_PLATFORM=offscreen timeout 5 tstest-server \
    >/dev/null 2>&1)
for file in server.ini Work/demo.tss Tests/physics.tst; do
    [ -f "$scratch/home/.local/share/tstest/workspace/$file" ] || fault "the console made no workspace with $file"
done

apt-get remove -y -qq tstest-examiner tstest-station || fault "apt remove failed"
for program in tstest-server tstest-tsttool tstest-editor tstest-client; do
    ! command -v "$program" >/dev/null || fault "$program is still there after apt remove"
done
[ -f /etc/tstest/client.ini ] || fault "apt remove took the station's client.ini (a conffile stays until purge)"
# apt knows no package of a file once it is removed: dpkg purges what is left of it.
dpkg --purge tstest-examiner tstest-station >/dev/null || fault "dpkg --purge failed"
[ ! -e /etc/tstest/client.ini ] || fault "the purge left /etc/tstest/client.ini"
removed=1

[ $faults -eq 0 ] && echo "packages $version: installed, started, removed"
exit $faults
