#!/bin/sh
# Headless autoplay on a fresh data folder at phone and desktop screen sizes: the wave each seed reached and
# whether the tutorial was completed (FIRST_RUN). Usage: tools/aspects.sh [binary] [seeds...]
set -eu
bin=${1:-build/debug/src/app/cannonhold}
[ $# -gt 0 ] && shift
seeds=${*:-1 2 3 4 5}
for size in 720x1280 1024x768 1280x1024 1280x720 2400x1080; do
    w=${size%x*}
    h=${size#*x}
    line="$size:"
    for s in $seeds; do
        d=$(mktemp -d)
        out=$("$bin" --headless --autoplay --seed "$s" --data-dir "$d" --width "$w" --height "$h" --seconds 1500 \
            --dump-state "$d/state.json" 2>/dev/null)
        wave=$(printf '%s' "$out" | grep -o '"waves":[0-9]*' | head -1 | cut -d: -f2)
        first=$(grep -o '"FIRST_RUN": [0-9]*' "$d/state.json" | grep -o '[0-9]*$')
        line="$line  seed $s: wave $wave, FIRST_RUN $first"
        rm -rf "$d"
    done
    echo "$line"
done
