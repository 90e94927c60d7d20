#!/usr/bin/env bash
# Frames per second of the windowed game at 1280x720 under Xvfb (Mesa llvmpipe, no GPU): the home screen and
# the in-game view. Renders as fast as it can (a fixed frame time turns the frame-rate cap off).
# Usage: tools/fps.sh [BUILD_DIR] (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build/release}/src/app/cannonhold"
[ -x "$bin" ] || { echo "fps: build first (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
frames=240
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
measure() { # NAME SCRIPT
    local log
    log="$(SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" \
        "$bin" --data-dir "$data" --fixed-dt 0.0333333 --frames "$frames" --width 1280 --height 720 \
        ${2:+--script "$2"} 2>&1 | grep "ran .* frames" | tail -n 1 || true)"
    local wall
    wall="$(echo "$log" | sed -E 's/.* in ([0-9.]+) wall s.*/\1/')"
    awk -v n="$frames" -v w="$wall" -v name="$1" 'BEGIN { printf "%-8s %6.1f fps (%d frames in %.2f s)\n", name, n / w, n, w }'
}
measure home ""
script="$data/ingame.script"
printf 'at 0.5 tap NewGame\nat 3.0 tap GuideNextStep\nat 3.5 tap GuideNextStep\nat 4.0 tap GuideNextStep\n' >"$script"
measure in-game "$script"
