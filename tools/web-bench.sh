#!/usr/bin/env bash
# The browser build's figures (a benchmark, not a test): compressed download (gzip -9 of wasm + js + data),
# first frame after navigation on localhost, the game's per-frame CPU time in the browser beside the native
# build's for the same seed, and fps in headless Chromium at device pixel ratio 1 and 3 with the frame cap
# off. The machine is shared: the CPU, its cores and the load are printed with the figures.
# Usage: tools/web-bench.sh [--rounds N] [--seconds S]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/web-test.sh --setup
site="${CANNONHOLD_SITE:-$PWD/build/web/site}"

echo "cpu: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores; load: $(uptime | sed 's/.*load average: //')"
total=0
for f in cannonhold.wasm cannonhold.js cannonhold.data; do
    raw=$(stat -c %s "$site/$f")
    gz=$(gzip -9 -c "$site/$f" | wc -c)
    total=$((total + gz))
    awk -v f="$f" -v r="$raw" -v g="$gz" 'BEGIN { printf "%-52s %10.2f MB raw %8.2f MB gzip -9\n", "download: " f, r / 1e6, g / 1e6 }'
done
awk -v t="$total" 'BEGIN { printf "%-52s %28.2f MB gzip -9 (goal <= 1.5)\n", "download: wasm + js + data", t / 1e6 }'

export NODE_PATH="$PWD/build/web/node/node_modules" CANNONHOLD_SITE="$site" PUPPETEER_SKIP_DOWNLOAD=1
timeout --kill-after=30 2400 node tests/web/bench.js "$@"
echo "load after: $(uptime | sed 's/.*load average: //')"
