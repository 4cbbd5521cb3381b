#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what .clang-format makes of
# it; lists them. `--corriger` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--corriger" ]; then
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
    exit 0
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
