#!/usr/bin/env bash
# Checks the contents and the control data of the packages in a folder (dist/ by default) with
# dpkg-deb: every program under its prefixed name with its man page, desktop entry and icon, the demo
# workspace, the station's client.ini kept as a configuration file, the Qt libraries declared, each
# package's /usr/share/doc folder, and lintian's verdict when it is installed.
# Prints every fault and exits 1 when there is one.
set -uo pipefail
dir=${1:-dist}
faults=0
fault() {
    echo "FAULT: $*" >&2
    faults=1
}

# package: the files it must hold, one per word (paths as dpkg-deb -c lists them, without "./").
declare -A holds=(
    [tstest-examiner]="usr/bin/tstest-server usr/bin/tstest-tsttool usr/bin/tstest-editor
        usr/share/man/man1/tstest-server.1.gz usr/share/man/man1/tstest-tsttool.1.gz
        usr/share/man/man1/tstest-editor.1.gz
        usr/share/applications/tstest-server.desktop usr/share/icons/hicolor/scalable/apps/tstest-server.svg
        usr/share/applications/tstest-editor.desktop usr/share/icons/hicolor/scalable/apps/tstest-editor.svg
        usr/share/tstest/demo/server.ini usr/share/tstest/demo/client.ini usr/share/tstest/demo/Work/demo.tss
        usr/share/tstest/demo/Tests/physics.tst usr/share/tstest/demo/Tests/flag_russia.gif
        usr/share/tstest/demo/Results/
        usr/share/doc/tstest-examiner/copyright usr/share/doc/tstest-examiner/changelog.gz
        usr/share/doc/tstest-examiner/classroom.md"
    [tstest-station]="usr/bin/tstest-client usr/share/man/man1/tstest-client.1.gz
        usr/share/applications/tstest-client.desktop usr/share/icons/hicolor/scalable/apps/tstest-client.svg
        etc/tstest/client.ini
        usr/bin/tstest-findserver usr/share/man/man1/tstest-findserver.1.gz
        usr/share/doc/tstest-station/copyright usr/share/doc/tstest-station/changelog.gz"
)
# package: the packages its Depends must name.
declare -A depends=(
    [tstest-examiner]="libqt6core6 libqt6network6 libqt6widgets6 libqt6gui6 libc6 libstdc++6"
    [tstest-station]="libqt6core6 libqt6network6 libqt6widgets6 libqt6gui6 libc6 libstdc++6"
)

for package in "${!holds[@]}"; do
    files=("$dir/${package}"_*.deb)
    if [ ${#files[@]} -ne 1 ] || [ ! -f "${files[0]}" ]; then
        fault "$dir: no single $package package (found: ${files[*]})"
        continue
    fi
    deb=${files[0]}
    listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||')
    for path in ${holds[$package]}; do
        grep -qxF "$path" <<<"$listing" || fault "$deb: $path missing"
    done
    # Nothing outside /usr and /etc, no program under a name another package could own.
    while read -r path; do
        fault "$deb: $path is outside /usr and /etc"
    done < <(grep -vE '^(usr/|etc/|$)' <<<"$listing")
    for name in $(grep -E '^usr/bin/.' <<<"$listing"); do
        [[ $name == usr/bin/tstest-* ]] || fault "$deb: $name has no tstest- prefix"
    done

    [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fault "$deb: Package is $(dpkg-deb -f "$deb" Package)"
    [ "$(dpkg-deb -f "$deb" Section)" = education ] || fault "$deb: Section is $(dpkg-deb -f "$deb" Section)"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fault "$deb: no Maintainer"
    [ -n "$(dpkg-deb -f "$deb" Description)" ] || fault "$deb: no Description"
    declared=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | awk '{print $1}')
    for needed in ${depends[$package]}; do
        grep -qxF "$needed" <<<"$declared" || fault "$deb: Depends lacks $needed ($(dpkg-deb -f "$deb" Depends))"
    done

    unpacked=$(mktemp -d)
    dpkg-deb -x "$deb" "$unpacked"
    dpkg-deb -e "$deb" "$unpacked/DEBIAN"
    for entry in "$unpacked"/usr/share/applications/*.desktop; do
        program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
        [ -x "$unpacked/usr/bin/$program" ] || fault "$entry: Exec=$program is not in the package"
        icon=$(sed -n 's/^Icon=//p' "$entry")
        [ -f "$unpacked/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fault "$entry: no icon $icon"
        for key in Name 'Name\[ru\]' Comment 'Comment\[ru\]'; do
            grep -q "^$key=." "$entry" || fault "$entry: no $key"
        done
    done
    for page in "$unpacked"/usr/share/man/man1/*.gz; do
        warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
        [ -z "$warnings" ] || fault "$page: $warnings"
    done
    if [ -f "$unpacked/etc/tstest/client.ini" ]; then
        grep -qxF /etc/tstest/client.ini "$unpacked/DEBIAN/conffiles" 2>/dev/null ||
            fault "$deb: /etc/tstest/client.ini is not a conffile"
    fi
    rm -rf "$unpacked"
    # Debian's policy, where lintian is there to tell it (package.sh installs it); its errors are faults.
    if command -v lintian >/dev/null; then
        verdict=$(lintian --fail-on error "$deb" 2>&1)
        status=$?
        grep -v 'running with root privileges' <<<"$verdict" | grep . >&2
        [ $status -eq 0 ] || fault "$deb: lintian reports errors"
    fi
done

# The station's one file for every station finds the server by itself.
if [ -f "$dir"/tstest-station_*.deb ]; then
    dpkg-deb --fsys-tarfile "$dir"/tstest-station_*.deb | tar -xO ./etc/tstest/client.ini |
        tr -d '\r' | grep -qx 'SERVERHOST=auto' || fault "station: client.ini does not say SERVERHOST=auto"
fi

[ $faults -eq 0 ] && echo "packages in $dir: contents and control data as expected"
exit $faults
