#!/usr/bin/env bash
# Builds the Debian package build/package/cannonhold_<version>_<arch>.deb: a release build for /usr (the
# binary in /usr/games, as Debian wants for games) with Debian's hardening flags and links to the system
# fonts, packed by CPack. Its dependencies come from the
# libraries the game links (dpkg-shlibdeps), so `apt install ./build/package/cannonhold_*.deb` pulls them in.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh package
out=build/package
# Debian's flags without -g: the package is stripped anyway, and compiling without it is faster.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games -DBUILD_TESTING=OFF \
    -DCANNONHOLD_BENCH=OFF -DCANNONHOLD_SYSTEM_FONTS=ON \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$out"
rm -f "$out"/cannonhold_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
deb="$(ls "$out"/cannonhold_*.deb)"
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends
