#!/usr/bin/env bash
# Turns the game's emscripten output in SITE (cannonhold.js, .wasm, .data) into an installable, offline web app:
# index.html, manifest.webmanifest, the icons (drawn by the game's own icon code) and the service worker sw.js,
# whose cache is named after VERSION so that a new release replaces the old one.
# Usage: web/assemble.sh SITE VERSION
set -euo pipefail
if [ $# -ne 2 ] || [ -z "$2" ]; then
    echo "usage: $0 SITE VERSION" >&2
    exit 2
fi
site="$1"
version="$2"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
mkdir -p "$site"

# The icon drawer is a small native program of two sources; built once, again only when they change.
tool_dir="$root/build/web/host-tools"
tool="$tool_dir/cannonhold_icons"
srcs=("$root/dist/make_icons.cpp" "$root/src/app/Icon.cpp" "$root/src/app/Icon.h")
rebuild=0
[ -x "$tool" ] || rebuild=1
for s in "${srcs[@]}"; do [ "$s" -nt "$tool" ] && rebuild=1; done
if [ "$rebuild" = 1 ]; then
    mkdir -p "$tool_dir"
    c++ -std=c++20 -O2 -I"$root/src" $(pkg-config --cflags stb fmt) "$root/dist/make_icons.cpp" \
        "$root/src/app/Icon.cpp" $(pkg-config --libs stb fmt) -o "$tool.tmp"
    mv "$tool.tmp" "$tool"
fi
mkdir -p "$site/icons"
"$tool" --web "$site/icons"

# Only what the page needs goes into the precache list, each with its path relative to the site.
files=(./ index.html cannonhold.js cannonhold.wasm cannonhold.data manifest.webmanifest
       icons/icon-192.png icons/icon-512.png icons/icon-maskable-192.png icons/icon-maskable-512.png)
for f in cannonhold.js cannonhold.wasm cannonhold.data; do
    [ -f "$site/$f" ] || echo "assemble: warning: $site/$f is missing (the page will not start)" >&2
done
precache=""
for f in "${files[@]}"; do precache+="${precache:+, }'$f'"; done

# A version is text in HTML, JSON and a JS string: keep it to characters that need no escaping anywhere.
if ! [[ "$version" =~ ^[A-Za-z0-9._+~-]+$ ]]; then
    echo "assemble: version '$version' has characters other than letters, digits and ._+~-" >&2
    exit 2
fi
subst() { sed -e "s|@VERSION@|$version|g" -e "s|@PRECACHE@|$precache|g" "$1" >"$2.tmp" && mv "$2.tmp" "$2"; }
subst "$here/index.html" "$site/index.html"
subst "$here/manifest.webmanifest" "$site/manifest.webmanifest"
subst "$here/sw.js" "$site/sw.js"
echo "assemble: $site ready (version $version)"
