#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Usage: tools/test.sh [preset] (default: debug)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
tools/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
