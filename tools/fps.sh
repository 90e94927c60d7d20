#!/usr/bin/env bash
# Frames per second of the windowed game at 1280x720 under Xvfb (Mesa llvmpipe, no GPU, two rasteriser
# threads so figures compare across machines): the home screen, the in-game view, and a late-wave field of
# 150 monsters (a saved game continued). Renders as fast as it can (a fixed frame time turns the frame-rate
# cap off). Prints frames per second, triangles submitted and GL draw calls per frame.
# Usage: tools/fps.sh [BUILD_DIR] (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
bin="$build/src/app/cannonhold"
field="$build/bench/field_save"
[ -x "$bin" ] && [ -x "$field" ] ||
    { echo "fps: build first (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
frames=240
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
measure() { # NAME DATA_DIR SCRIPT
    local log ran stats
    log="$(SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" \
        "$bin" --data-dir "$2" --fixed-dt 0.0333333 --frames "$frames" --width 1280 --height 720 \
        ${3:+--script "$3"} 2>&1 || true)"
    ran="$(echo "$log" | grep "ran .* frames" | tail -n 1 || true)"
    stats="$(echo "$log" | grep "render: .* per frame" | tail -n 1 || true)"
    local wall tris calls cpu
    wall="$(echo "$ran" | sed -E 's/.* in ([0-9.]+) wall s.*/\1/')"
    tris="$(echo "$stats" | sed -E 's/.*render: ([0-9]+) triangles.*/\1/')"
    calls="$(echo "$stats" | sed -E 's/.*triangles, ([0-9]+) draw calls.*/\1/')"
    cpu="$(echo "$stats" | sed -E 's/.*thread ([0-9.]+) ms CPU.*/\1/')"
    awk -v n="$frames" -v w="$wall" -v name="$1" -v t="$tris" -v c="$calls" -v u="$cpu" \
        'BEGIN { printf "%-8s %6.1f fps (%d frames in %.2f s), %7d triangles, %4d draw calls, game thread %5.2f ms per frame\n",
                 name, n / w, n, w, t, c, u }'
}
echo "LP_NUM_THREADS=$LP_NUM_THREADS"
mkdir -p "$work/home" "$work/game" "$work/field"
measure home "$work/home" ""
script="$work/ingame.script"
printf 'at 0.5 tap NewGame\nat 3.0 tap GuideNextStep\nat 3.5 tap GuideNextStep\nat 4.0 tap GuideNextStep\n' >"$script"
measure in-game "$work/game" "$script"
"$field" "$work/field" >/dev/null 2>&1 || { echo "fps: field_save failed" >&2; exit 1; }
printf 'at 0.3 tap Continue\n' >"$work/field.script"
measure field150 "$work/field" "$work/field.script"
