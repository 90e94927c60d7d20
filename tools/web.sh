#!/usr/bin/env bash
# The browser build (WebAssembly + WebGL2). Usage:
#   tools/web.sh              installs the tools, builds SDL2, Bullet and SQLite for wasm once (cached under
#                             build/web-deps/, per version), builds the game (preset "web") and writes the
#                             static site to build/web/site/
#   tools/web.sh deps         only the dependencies
#   tools/web.sh serve [port] serves build/web/site on 127.0.0.1 (default port 8080)
# The dependencies are Debian's own source packages, fetched through a private source list made from the
# machine's apt sources; the system's apt configuration is never changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
cmd="${1:-build}"

site="$root/build/web/site"

if [ "$cmd" = serve ]; then
    port="${2:-8080}"
    [ -f "$site/cannonhold.wasm" ] || { echo "web: no site in $site; run tools/web.sh first" >&2; exit 1; }
    echo "web: serving $site at http://127.0.0.1:$port/"
    exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
fi

jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-6}"
deps="$root/build/web-deps"
prefix="$deps/prefix"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
log() { echo "web: $*" >&2; }

# ---------------------------------------------------------------- tools
install_tools() {
    # The native build's packages give the header-only libraries (fmt, nlohmann_json, glm, CLI11, stb).
    tools/setup.sh
    local pkgs=(emscripten tcl dpkg-dev python3-fonttools gzip) missing=()
    for p in "${pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    log "installing ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# ---------------------------------------------------------------- sources
aptdir="$deps/apt"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$aptdir/sources.list.d"
          -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache" -o APT::Sandbox::User=root)
apt_private() { apt-get "${apt_opts[@]}" "$@"; }

# A deb-src twin of every entry of the machine's own deb822 sources (same URIs, suites, components, keyring).
# Its index is refreshed once a day (or with WEB_APT_UPDATE=1), so a new version is seen and rebuilt.
private_sources() {
    local src=/etc/apt/sources.list.d/debian.sources
    [ -r "$src" ] || { log "no $src to derive the source list from"; exit 1; }
    mkdir -p "$aptdir/sources.list.d" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
    sed -E 's/^Types:.*/Types: deb-src/' "$src" >"$aptdir/sources.list.d/web-src.sources.new"
    if ! cmp -s "$aptdir/sources.list.d/web-src.sources.new" "$aptdir/sources.list.d/web-src.sources" ||
        [ -z "$(find "$aptdir/lists" -maxdepth 1 -name '*Sources*' -mmin -1440)" ] || [ -n "${WEB_APT_UPDATE:-}" ]; then
        mv "$aptdir/sources.list.d/web-src.sources.new" "$aptdir/sources.list.d/web-src.sources"
        log "updating the private source index"
        apt_private update -qq
    else
        rm "$aptdir/sources.list.d/web-src.sources.new"
    fi
}

# The version apt would fetch of source package $1.
src_version() {
    apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2; exit }'
}

# Fetches and unpacks source package $1 at version $2 into $3 (once).
fetch_source() {
    local pkg=$1 ver=$2 dir=$3
    [ -f "$dir/.unpacked" ] && return 0
    rm -rf "$dir" "$dir.dl"
    mkdir -p "$dir.dl"
    log "fetching the source of $pkg $ver"
    (cd "$dir.dl" && apt_private source --download-only -qq "$pkg=$ver" >/dev/null)
    # Unpacked as Debian builds it: with the package's own patches. The files were checked against the
    # signed source index when apt fetched them; dpkg-source's own look for the uploader's key is noise here.
    (cd "$dir.dl" && dpkg-source -x ./*.dsc src >/dev/null 2>"$dir.dl.err") || { cat "$dir.dl.err" >&2; exit 1; }
    rm -f "$dir.dl.err"
    mv "$dir.dl/src" "$dir"
    rm -rf "$dir.dl"
    touch "$dir/.unpacked"
}

# ---------------------------------------------------------------- dependency builds
# Each library is built into its own prefix named by its source version; the prefix the game uses links to
# them, so a new version rebuilds only that library.
build_sdl2() {
    local src=$1 out=$2
    local b="$src/_web"
    emcmake cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
        -DSDL_STATIC_PIC=OFF >"$b.log" 2>&1 || { cat "$b.log" >&2; return 1; }
    cmake --build "$b" -j"$jobs" >>"$b.log" 2>&1 || { tail -50 "$b.log" >&2; return 1; }
    cmake --install "$b" >>"$b.log" 2>&1
}

build_bullet() {
    local src=$1 out=$2
    local b="$src/_web"
    emcmake cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DUSE_DOUBLE_PRECISION=OFF \
        -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF \
        -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_SHARED_LIBS=OFF -DINSTALL_LIBS=OFF \
        >"$b.log" 2>&1 || { cat "$b.log" >&2; return 1; }
    cmake --build "$b" -j"$jobs" --target BulletDynamics BulletCollision LinearMath >>"$b.log" 2>&1 ||
        { tail -50 "$b.log" >&2; return 1; }
    # Its install step wants every target built: the three libraries and their headers by hand.
    mkdir -p "$out/lib" "$out/include/bullet"
    find "$b" -name 'libBulletDynamics.a' -o -name 'libBulletCollision.a' -o -name 'libLinearMath.a' |
        xargs -I{} cp {} "$out/lib/"
    (cd "$src/src" && find . -name '*.h' -exec cp --parents {} "$out/include/bullet/" \;)
}

build_sqlite() {
    local src=$1 out=$2
    local b="$src/_web"
    mkdir -p "$b" "$out/lib" "$out/include"
    # The amalgamation is generated natively (tclsh), then compiled once for wasm.
    (cd "$b" && "$src/configure" >"$b.log" 2>&1 && make -j"$jobs" sqlite3.c >>"$b.log" 2>&1) ||
        { tail -50 "$b.log" >&2; return 1; }
    emcc -O2 -c "$b/sqlite3.c" -o "$b/sqlite3.o" -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
        -DSQLITE_DEFAULT_MEMSTATUS=0 >>"$b.log" 2>&1 || { tail -50 "$b.log" >&2; return 1; }
    emar rcs "$out/lib/libsqlite3.a" "$b/sqlite3.o"
    cp "$b/sqlite3.h" "$src/src/sqlite3ext.h" "$out/include/" 2>/dev/null || cp "$b/sqlite3.h" "$out/include/"
}

# Bumped when a build recipe below changes, so every cache is rebuilt once.
recipe=2

build_deps() {
    private_sources
    mkdir -p "$deps/src" "$prefix"
    local pkg ver key out
    for pkg in libsdl2 bullet sqlite3; do
        ver=$(src_version "$pkg")
        [ -n "$ver" ] || { log "no source package $pkg in the private list"; exit 1; }
        key="$pkg-${ver//[:~]/_}-r$recipe"
        out="$deps/$key"
        if [ ! -f "$out/.built" ]; then
            local t0=$SECONDS
            fetch_source "$pkg" "$ver" "$deps/src/$key"
            rm -rf "$out" "$deps/src/$key/_web" "$deps/src/$key/_web.log"
            log "building $pkg $ver for wasm"
            case $pkg in
            libsdl2) build_sdl2 "$deps/src/$key" "$out" ;;
            bullet) build_bullet "$deps/src/$key" "$out" ;;
            sqlite3) build_sqlite "$deps/src/$key" "$out" ;;
            esac
            echo "$ver" >"$out/.built"
            log "$pkg $ver built in $((SECONDS - t0)) s"
        fi
        ln -sfn "$out" "$prefix/$pkg"
    done
}

install_tools
build_deps
if [ "$cmd" = deps ]; then exit 0; fi

# ---------------------------------------------------------------- the game and the site
t0=$SECONDS
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
log "game built in $((SECONDS - t0)) s"
for f in cannonhold.js cannonhold.wasm cannonhold.data; do
    [ -f "$site/$f" ] || { log "the build did not write $site/$f"; exit 1; }
done
# The version the game prints (cannonhold --version): the project's version and the commit built.
version=$(sed -n 's/^project(cannonhold VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
commit=$(git rev-parse --short=12 HEAD 2>/dev/null || true)
version="$version${commit:+-$commit}"
if [ -x web/assemble.sh ] || [ -f web/assemble.sh ]; then
    bash web/assemble.sh "$site" "$version"
fi
for f in cannonhold.js cannonhold.wasm cannonhold.data; do
    printf 'web: %-16s %9d bytes, %9d gzip -9\n' "$f" "$(stat -c %s "$site/$f")" "$(gzip -9c "$site/$f" | wc -c)" >&2
done
log "site in $site (version $version); tools/web.sh serve to play it"
