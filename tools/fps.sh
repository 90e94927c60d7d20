#!/usr/bin/env bash
# Frames per second of the windowed game under Xvfb (Mesa llvmpipe, no GPU; LP_NUM_THREADS rasteriser threads,
# 2 unless set, so figures compare across machines). Scenes: the home screen, the in-game view of wave 1, the
# game-over screen (once the base has fallen), and late-wave fields of 150 and 300 walking monsters (saved games continued). Renders as
# fast as it can (a fixed frame time turns the frame-rate cap off). Each scene's line gives frames per second,
# its ratio to the floor (a bare window of the same size that only clears and swaps, measured first in the
# same run), triangles submitted and GL draw calls per frame, and CPU per frame: the game thread's (p50) and
# the whole process's (every rasteriser thread too; less swayed by a busy machine than frames per second).
# Usage: tools/fps.sh [BUILD_DIR] [SCENE...] (default build/release, every scene)
#   WIDTH, HEIGHT: window size (1280x720); FRAMES: frames a scene runs (240)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
shift || true
scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(home in-game game-over field150 field300)
bin="$build/src/app/cannonhold"
field="$build/bench/field_save"
floor="$build/bench/fps_floor"
[ -x "$bin" ] && [ -x "$field" ] ||
    { echo "fps: build first (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
width="${WIDTH:-1280}" height="${HEIGHT:-720}" frames="${FRAMES:-240}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
floorFps=""
if [ -x "$floor" ]; then
    floorFps="$(SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 ${width}x${height}x24" \
        "$floor" "$width" "$height" "$((frames * 4))" 2>/dev/null | sed -nE 's/^floor: ([0-9.]+) fps.*/\1/p' || true)"
fi
run() { # FRAMES DATA_DIR SCRIPT: prints "WALL TRIANGLES DRAW_CALLS GAME_THREAD_MS CPU"
    local log ran stats
    log="$(SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 ${width}x${height}x24" \
        "$bin" --data-dir "$2" --fixed-dt 0.0333333 --frames "$1" --width "$width" --height "$height" \
        ${3:+--script "$3"} 2>&1 || true)"
    ran="$(echo "$log" | grep "ran .* frames" | tail -n 1 || true)"
    stats="$(echo "$log" | grep "render: .* per frame" | tail -n 1 || true)"
    local cpu
    cpu="$(echo "$ran" | sed -nE 's/.*wall s, ([0-9.]+) CPU s.*/\1/p')"
    echo "$(echo "$ran" | sed -E 's/.* in ([0-9.]+) wall s.*/\1/')" \
        "$(echo "$stats" | sed -E 's/.*render: ([0-9]+) triangles, ([0-9]+) draw calls.*thread ([0-9.]+) ms CPU.*/\1 \2 \3/')" \
        "${cpu:-0}"
}
measure() { # NAME DATA_DIR SCRIPT [SKIP]: with SKIP, only the frames after the first SKIP count (a second,
    # longer run of the same fixed-step game, less the first: e.g. the game-over screen once the base has fallen)
    local a b="0 0 0 0 0" dir="$2"
    if [ -n "${4:-}" ]; then
        cp -r "$dir" "$dir.skip"
        b="$(run "$4" "$dir.skip" "$3")"
    fi
    a="$(run "$((frames + ${4:-0}))" "$dir" "$3")"
    echo "$a $b" | awk -v n="$frames" -v name="$1" -v f="${floorFps:-0}" \
        '{ w = $1 - $6; fps = n / w; printf "%-9s %6.1f fps", name, fps;
           if (f > 0) printf " (%.3f of floor)", fps / f;
           cpu = $5 > 0 ? sprintf("%5.1f ms", ($5 - $10) * 1000 / n) : "(not logged)";
           printf " (%d frames in %.2f s), %7d triangles, %4d draw calls, game thread %5.2f ms, process %s CPU per frame\n",
                  n, w, $2, $3, $4, cpu }'
}
echo "LP_NUM_THREADS=$LP_NUM_THREADS ${width}x${height}"
[ -n "$floorFps" ] && echo "floor     $floorFps fps (clear and swap)"
for scene in "${scenes[@]}"; do
    dir="$work/$scene"
    mkdir -p "$dir"
    case "$scene" in
    home) measure home "$dir" "" ;;
    in-game)
        printf 'at 0.5 tap NewGame\nat 3.0 tap GuideNextStep\nat 3.5 tap GuideNextStep\nat 4.0 tap GuideNextStep\n' \
            >"$dir.script"
        measure in-game "$dir" "$dir.script" ;;
    game-over | field150 | field300)
        case "$scene" in
        game-over) args=(gameover) ;;
        field150) args=(150) ;;
        field300) args=(300) ;;
        esac
        "$field" "$dir" "${args[@]}" >/dev/null 2>&1 || { echo "fps: field_save failed" >&2; exit 1; }
        printf 'at 0.3 tap Continue\n' >"$dir.script"
        # The game-over screen is up about 12 s into that save (the base falls, the camera turns): measured after.
        measure "$scene" "$dir" "$dir.script" "$([ "$scene" = game-over ] && echo 400)" ;;
    *) echo "fps: no scene '$scene' (home in-game game-over field150 field300)" >&2; exit 2 ;;
    esac
done
