#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quiet when all is present.
# Usage: tools/setup.sh [package]
set -euo pipefail
PKGS=(g++ cmake ninja-build pkg-config git libsdl2-dev libepoxy-dev libglm-dev libbullet-dev
      nlohmann-json3-dev libsqlite3-dev libstb-dev fonts-dejavu-core libfmt-dev libcli11-dev libgtest-dev
      libgmock-dev libbenchmark-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0 xvfb xauth clang
      libclang-rt-14-dev clang-format)
# `tools/setup.sh package`: also what building and checking the Debian package needs.
if [ "${1:-}" = package ]; then
    PKGS+=(dpkg-dev file fakeroot desktop-file-utils appstream lintian)
fi
missing=()
for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}" >&2
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
