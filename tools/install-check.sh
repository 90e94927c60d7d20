#!/usr/bin/env bash
# Checks what a player or packager gets: installs a built tree into a scratch prefix, moves the prefix (the
# game must find its assets from its own location, not from the build), runs the installed game headless
# from another folder, validates the desktop entry and AppStream metadata, then builds the Debian package
# and runs lintian on it. Exits non-zero on the first failure.
# Usage: tools/install-check.sh [BUILD_DIR]   (default build/release, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
tools/setup.sh package
work="$(mktemp -d "${TMPDIR:-/tmp}/cannonhold-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "install-check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix="$work/prefix"
desktop="$(ls "$prefix"/share/applications/*.desktop)"
id="$(basename "$desktop" .desktop)"
for f in bin/cannonhold share/cannonhold/settings.json share/cannonhold/fonts/DejaVuSans.ttf \
    "share/metainfo/$id.metainfo.xml" "share/icons/hicolor/scalable/apps/$id.svg" \
    "share/icons/hicolor/64x64/apps/$id.png" "share/icons/hicolor/128x128/apps/$id.png" \
    "share/icons/hicolor/256x256/apps/$id.png" share/man/man6/cannonhold.6.gz; do
    [ -s "$prefix/$f" ] || fail "missing $f"
done

mkdir "$work/elsewhere"
cd "$work/elsewhere"
"$prefix/bin/cannonhold" --version | grep -q '^cannonhold [0-9]' || fail "--version"
"$prefix/bin/cannonhold" --headless --autoplay --max-waves 2 >"$work/report.json" 2>"$work/log.txt" ||
    { cat "$work/log.txt" >&2; fail "the installed game failed"; }
grep -qF "assets: $prefix/share/cannonhold" "$work/log.txt" ||
    { cat "$work/log.txt" >&2; fail "the installed game did not read the installed assets"; }
grep -q '"result":"max_waves"' "$work/report.json" || fail "unexpected report: $(cat "$work/report.json")"
grep -q '"version":"[0-9]' "$work/report.json" || fail "the report has no version"
cd - >/dev/null
echo "install-check: installed game ran from $prefix: $(cat "$work/report.json")"

desktop-file-validate "$desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"

tools/package.sh
deb="$(ls build/package/cannonhold_*.deb)"
status=0
lintian --fail-on error --info "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ "$status" -eq 0 ] || fail "lintian reports errors for $deb"
echo "install-check: passed"
