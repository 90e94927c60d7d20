#!/usr/bin/env bash
# Formats the C++ sources with the committed .clang-format, or checks them with --check (exit 1 if any differ).
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-fix}"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "$mode" = "--check" ]; then
    bad=0
    for f in "${files[@]}"; do
        if ! clang-format --style=file "$f" | cmp -s - "$f"; then
            echo "format: $f differs from .clang-format (run tools/format.sh)" >&2
            bad=1
        fi
    done
    exit "$bad"
fi
clang-format --style=file -i "${files[@]}"
