#!/usr/bin/env bash
# Applies the project's code format (.clang-format) to every C++ file git tracks.
#   scripts/format.sh          formats the files in place
#   scripts/format.sh --check  changes nothing; lists what differs and fails when anything does
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

case "${1:-}" in
    --help|-h)
        sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'
        exit 0 ;;
    --check) mode=(--dry-run --Werror) ;;
    "") mode=(-i) ;;
    *)
        echo "unknown option: $1 (see --help)" >&2
        exit 2 ;;
esac

ts_ensure_packages clang-format
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format "${mode[@]}"
