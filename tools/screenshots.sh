#!/usr/bin/env bash
# Takes every picture in docs/ (the README's too) from scripted scenes of the current build: the windowed game
# under Xvfb with a fixed frame time, so the same build gives the same pictures. The in-game scenes are the
# built-in player's seed-1 game on a fresh data folder (wave 5 starts about 43 s in).
# Usage: tools/screenshots.sh [BUILD_DIR] (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
bin="$(pwd)/$build/src/app/cannonhold"
[ -x "$bin" ] || { echo "screenshots: build first (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
docs="$(pwd)/docs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=dummy LP_NUM_THREADS="${LP_NUM_THREADS:-2}"

# shot NAME SIZE "SCRIPT LINES" [extra options...]: one run of the game, its script ending in a screenshot.
shot() {
    local name="$1" size="$2" lines="$3" w h d
    shift 3
    w=${size%x*}
    h=${size#*x}
    d="$work/$name"
    mkdir -p "$d/data"
    printf '%b\n' "$lines" | sed "s|@OUT@|$docs/$name.png|" >"$d/script"
    xvfb-run -a -s "-screen 0 2600x2600x24" "$bin" --fixed-dt 0.0333333 --width "$w" --height "$h" \
        --data-dir "$d/data" --script "$d/script" "$@" >"$d/log" 2>&1 || true
    [ -s "$docs/$name.png" ] || { echo "screenshots: $name.png was not written (see the log below)" >&2; cat "$d/log" >&2; exit 1; }
    echo "docs/$name.png"
}

ingame='at 46 screenshot @OUT@\nat 46.2 quit'
banner='at 44.3 screenshot @OUT@\nat 44.5 quit'
# The tutorial: tap through its first panels, then hold the marker on the monster it waits with.
tutorial='at 1.0 tap HowToPlay\nat 3.0 tap GuideNextStep\nat 3.5 tap GuideNextStep\nat 4.0 tap GuideNextStep
at 5.0 press 1000 300\nat 5.3 drag 1081 322\nat 5.8 screenshot @OUT@\nat 6.0 quit'

shot screen-720x1280 720x1280 "$ingame" --autoplay --seed 1 &
shot screen-2400x1080 2400x1080 "$ingame" --autoplay --seed 1 &
shot screen-1024x768 1024x768 "$ingame" --autoplay --seed 1 &
wait
shot ingame 1280x720 "$ingame" --autoplay --seed 1 &
shot wave-banner 1280x720 "$banner" --autoplay --seed 1 &
shot wave-banner-portrait 720x1280 "$banner" --autoplay --seed 1 &
wait
shot home 1280x720 'at 2 screenshot @OUT@\nat 2.2 quit' &
shot settings 1280x720 'at 1 tap Settings\nat 2 screenshot @OUT@\nat 2.2 quit' &
shot settings-portrait 720x1280 'at 1 tap Settings\nat 2 screenshot @OUT@\nat 2.2 quit' &
shot aim-arc-tutorial 1280x720 "$tutorial" &
wait
