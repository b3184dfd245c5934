# Installs the Debian packages the build needs, only when one is missing. Sourced by run.sh and test.sh.
# Qt Charts needs the OpenGL module's CMake files, which qt6-charts-dev does not pull in. iproute2: the
# test of stations finding servers between network namespaces makes them with ip.
TS_PACKAGES=(cmake g++ ninja-build pkg-config qt6-base-dev qt6-qpa-plugins libqt6network6 qt6-translations-l10n
             qt6-charts-dev libqt6opengl6-dev libxlsxwriter-dev libgtest-dev googletest libbenchmark-dev
             fonts-dejavu-core unzip iproute2 libgif-dev)

# Only the suite needs these: the report's charts drawn by a browser.
TS_TEST_PACKAGES=(chromium)

ts_ensure_packages() {
    local missing=()
    for package in "${TS_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# ts_build <build-dir> <build-type> [cmake options...]: every target, or only those TS_TARGETS names.
ts_build() {
    local dir=$1 type=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
    # shellcheck disable=SC2086 # the targets are words
    cmake --build "$dir" --parallel "$(nproc)" ${TS_TARGETS:+--target $TS_TARGETS}
}
