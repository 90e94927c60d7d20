#!/usr/bin/env bash
# Re-pins the autoplay results the tests hold (tests/pinned_reports.txt) after a deliberate change to the
# simulation: builds the optimised test program and the game, plays the pinned seeds and writes their digests.
# Commit the file with a line saying why the games changed. Usage: tools/pin-results.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target test_integration
CANNONHOLD_PIN_WRITE="$PWD/tests/pinned_reports.txt" build/release/tests/test_integration \
    --gtest_filter='PinnedResults.*' >/dev/null
cat tests/pinned_reports.txt
