#!/usr/bin/env bash
# Installs what is missing, builds and runs every test with ctest.
#   ./test.sh             the plain suite
#   ./test.sh --sanitize  the suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# TS_WERROR=ON in the environment makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

case "${1:-}" in
    --help|-h)
        sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
        exit 0 ;;
    --sanitize)
        dir=build-sanitize
        options=(-DTS_SANITIZE=ON -DTS_BENCH=OFF)
        export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" ;;
    "")
        dir=build
        options=() ;;
    *)
        echo "unknown option: $1 (see --help)" >&2
        exit 2 ;;
esac

ts_ensure_packages "${TS_TEST_PACKAGES[@]}"
ts_build "$dir" RelWithDebInfo -DTS_WERROR="${TS_WERROR:-OFF}" "${options[@]}"
cd "$dir"
ctest --output-on-failure --parallel "$(nproc)"
