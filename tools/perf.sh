#!/usr/bin/env bash
# Every performance figure of the README's table in one run, with the machine it ran on: CPU model, cores and
# load average (before and after), since figures vary by machine and this one is often shared. Windowed frame
# rates also print their ratio to a bare window's (clear and swap) from the same run, which compares across
# machines better than frames per second do.
# Usage: tools/perf.sh [BUILD_DIR] (default build/release). QUICK=1 skips the 20 s idle and pacing runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
bin="$build/src/app/cannonhold"
[ -x "$bin" ] || { echo "perf: build first (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
work="$(mktemp -d)"
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "machine: $(lscpu | sed -nE 's/^Model name: *//p' | head -n 1), $(nproc) cores;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg); $("$bin" --version)"
echo

# ---- benchmarks: best of three repetitions' mean
bench() { # PROGRAM NAME LABEL GOAL UNIT(ms|us)
    local out
    out="$("$build/bench/$1" --benchmark_filter="^$2\$" --benchmark_repetitions=3 --benchmark_format=json \
        2>/dev/null | jq -r --arg u "$5" '[.benchmarks[] | select(.run_type == "iteration")
            | .real_time * (if .time_unit == "ns" then 1e-3 elif .time_unit == "us" then 1 elif .time_unit == "ms" then 1e3 else 1e6 end)
            / (if $u == "ms" then 1000 else 1 end)] | min')"
    printf '| %s | `%s` | %s | %.3g %s |\n' "$3" "$1" "$4" "$out" "$5"
}
echo "| figure | program | goal | measured |"
echo "|---|---|---|---|"
bench monsters_bench BM_MonstersFrame '`BM_MonstersFrame` (500 monsters, 250 walking, 250 attacking)' '≤ 0.5 ms' ms
bench save_bench BM_Load500Monsters '`BM_Load500Monsters` (read and decode a 500-monster save)' '≤ 0.2 ms' ms
bench serial_bench BM_SerialReadAndParse500 '`BM_SerialReadAndParse500` (bytes to the saved-data record)' '≤ 0.2 ms' ms
bench slicing_bench BM_SliceOneCut '`BM_SliceOneCut` (one cut of a 2,016-vertex mesh, both halves made)' '≤ 0.1 ms' us

# ---- allocation counts (tests that fail on any allocation in a warm frame)
allocs() { # TEST_BINARY LABEL [GTEST_FILTER]
    local t="$build/tests/$1"
    if [ -x "$t" ] && "$t" --gtest_filter="${3:-*}" >/dev/null 2>&1; then r="0 (passes)"; else r="**fails or missing**"; fi
    printf '| %s | `%s` | 0 | %s |\n' "$2" "$1" "$r"
}
allocs test_integration_steady 'allocations in warm walking, aiming, attacking, blast and drawn frames (scene, interface)'
allocs test_engine_render 'allocations in warm GL frames and re-uploads of re-cut meshes' '*Allocat*'

# ---- headless autoplay: simulated seconds per wall second
for seed in 1 2 3; do
    d="$work/auto$seed"
    mkdir -p "$d"
    /usr/bin/time -f "%U %S" -o "$d.cpu" "$bin" --headless --autoplay --seed "$seed" --max-waves 40 \
        --data-dir "$d" 2>/dev/null | jq -r '"\(.sim_seconds) \(.wall_seconds)"' >"$d.txt"
    paste -d' ' "$d.txt" "$d.cpu" >"$d.all"
done
# Against CPU seconds too: on a busy machine the process waits for a core, and the wall figure falls with it.
awk '{ r = $1 / $2; c = $1 / ($3 + $4); if (r > best) best = r; if (c > bestc) bestc = c; s = s sprintf(" %.0fx", r) }
     END { printf "| headless autoplay, seeds 1-3 to wave 40 (simulated / wall seconds; / CPU seconds) | `cannonhold --headless --autoplay` | ≥ 110x | %.0fx (each:%s); %.0fx of CPU time |\n", best, s, bestc }' \
    "$work"/auto?.all

# ---- windowed frame rates (tools/fps.sh), as ratios to the floor too
fpsRows() { # SIZE_AND_THREADS GOALS ("scene=goal ..."), then fps.sh output on stdin
    awk -v sfx="$1" -v goals="$2" 'BEGIN { n = split(goals, g, " "); for (i = 1; i <= n; ++i) { split(g[i], kv, "="); goal[kv[1]] = kv[2] } }
        /^floor|^LP_NUM/ { next }
        / fps/ { ratio = $4; sub(/^\(/, "", ratio); cpu = ""
                 if (match($0, /process +[0-9.]+ ms/)) { cpu = substr($0, RSTART, RLENGTH); sub(/process +/, "", cpu); cpu = "; " cpu " CPU a frame" }
                 printf "| %s, %s | `tools/fps.sh` | %s | %s fps (%s × floor%s) |\n", $1, sfx, ($1 in goal) ? "≥ " goal[$1] " fps" : "", $2, ratio, cpu }'
}
fps720="$(LP_NUM_THREADS=2 tools/fps.sh "$build")"
fl="$(echo "$fps720" | awk '/^floor/ { print $2 }')"
printf '| floor (bare window: clear and swap), 1280x720, 2 threads | `bench/fps_floor` | | %s fps |\n' "$fl"
echo "$fps720" | fpsRows "1280x720, 2 threads" "home=60 in-game=80 game-over=60 field150=60 field300=55"
fps1080="$(LP_NUM_THREADS=4 WIDTH=1920 HEIGHT=1080 tools/fps.sh "$build" home in-game field300)"
fl="$(echo "$fps1080" | awk '/^floor/ { print $2 }')"
printf '| floor, 1920x1080, 4 threads | `bench/fps_floor` | | %s fps |\n' "$fl"
echo "$fps1080" | fpsRows "1920x1080, 4 threads" "in-game=60"

# ---- at the frame-rate cap (30 fps): CPU over 20 s, frame pacing, input latency
if [ -z "${QUICK:-}" ]; then
    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
    ticks="$(getconf CLK_TCK)"
    cpuOf() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
    capped() { # LABEL GOAL DATA_DIR SCRIPT: process CPU (every thread) from 5 s to 25 s
        "$bin" --data-dir "$3" --seconds 27 --width 1280 --height 720 ${4:+--script "$4"} >"$3.log" 2>&1 &
        local pid=$! a b
        sleep 5
        a="$(cpuOf "$pid")"
        sleep 20
        b="$(cpuOf "$pid")"
        wait "$pid" || true
        awk -v a="$a" -v b="$b" -v t="$ticks" -v l="$1" -v g="$2" \
            'BEGIN { printf "| %s, 30 fps cap, CPU from 5 to 25 s | `/proc/PID/stat` | %s | %.0f %% of a core |\n", l, g, 100 * (b - a) / t / 20 }'
    }
    mkdir -p "$work/idle-home" "$work/idle-wave" "$work/cap300"
    capped "home screen" '≤ 40 %' "$work/idle-home" ""
    printf 'at 0.5 tap NewGame\nat 3.0 tap GuideNextStep\nat 3.5 tap GuideNextStep\nat 4.0 tap GuideNextStep\n' \
        >"$work/idle-wave.script"
    capped "wave 1 (one monster walking)" '≤ 50 %' "$work/idle-wave" "$work/idle-wave.script"
    "$build/bench/field_save" "$work/cap300" 300 >/dev/null
    printf 'at 0.3 tap Continue\n' >"$work/cap300.script"
    "$bin" --data-dir "$work/cap300" --seconds 12 --width 1280 --height 720 --script "$work/cap300.script" \
        >"$work/cap300.log" 2>&1 || true
    sed -nE 's/.*frame interval: p50 ([0-9.]+) ms, p99 ([0-9.]+) ms.*/| frame interval, 300 walking monsters, 30 fps cap, 1280x720, 2 threads | `cannonhold` | p99 ≤ 40 ms | p50 \1 ms, p99 \2 ms |/p' \
        "$work/cap300.log"
    # Real presses through the X server (tools/presses.py) during wave 1, against the frames that answered them.
    mkdir -p "$work/presses"
    CANNONHOLD_PRESS_TIMES=1 "$bin" --data-dir "$work/presses" --seconds 17 --width 1280 --height 720 \
        --script "$work/idle-wave.script" >"$work/presses.log" 2>&1 &
    game=$!
    sleep 6
    python3 tools/presses.py 9 >"$work/presses.txt" || true
    wait "$game" || true
    printf '| press → the next frame shown, wave 1, 30 fps cap | `tools/presses.py` | median ≤ 25 ms | %s |\n' \
        "$(awk -f tools/latency.awk "$work/presses.txt" "$work/presses.log")"
fi
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
