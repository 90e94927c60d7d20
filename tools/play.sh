#!/usr/bin/env bash
# Installs what is needed, builds, and runs the game. Without a display it plays a headless autoplay game.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/release/src/app/cannonhold "$@"
else
    echo "play: no display found, running a headless autoplay game" >&2
    exec ./build/release/src/app/cannonhold --headless --autoplay --seed 1 "$@"
fi
