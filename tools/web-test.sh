#!/usr/bin/env bash
# The browser build's tests in headless Chromium: installs Chromium and the test's node packages (never a
# browser download), builds the site with tools/web.sh when it is missing and the native release build the
# autoplay comparison needs, then runs tests/web/run.js against a server on 127.0.0.1.
# Usage: tools/web-test.sh [--docs] [--only NAME[,NAME...]]   (--docs: also copy two screenshots into docs/)
#        tools/web-test.sh --setup                            (only install and build what the tests need)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
need=()
command -v chromium >/dev/null || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
    echo "web-test: installing ${need[*]}" >&2
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# The test's node packages, from the committed lock file, into build/ (rebuilt when the lock changes).
node_dir="$root/build/web/node"
mkdir -p "$node_dir"
if ! cmp -s tests/web/package-lock.json "$node_dir/package-lock.json" || [ ! -d "$node_dir/node_modules" ]; then
    cp tests/web/package.json tests/web/package-lock.json "$node_dir/"
    (cd "$node_dir" && PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROME_DOWNLOAD=1 \
        npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi

site="${CANNONHOLD_SITE:-$root/build/web/site}"
if [ ! -f "$site/cannonhold.wasm" ] || [ ! -f "$site/index.html" ]; then
    tools/web.sh
fi
# The native game the browser's autoplay report is compared with.
if [ -z "${CANNONHOLD_NATIVE:-}" ]; then
    tools/setup.sh
    [ -f build/release/build.ninja ] || cmake --preset release >/dev/null
    cmake --build --preset release --target cannonhold -j"${CMAKE_BUILD_PARALLEL_LEVEL:-6}" >/dev/null
fi

[ "${1:-}" = --setup ] && exit 0

export NODE_PATH="$node_dir/node_modules" CANNONHOLD_SITE="$site" PUPPETEER_SKIP_DOWNLOAD=1
# Bounded: a hung browser must not hold CI (each test also has its own limit).
exec timeout --kill-after=30 1500 node tests/web/run.js "$@"
