#!/usr/bin/env bash
# Builds the fuzz preset and fuzzes the save-file reader for SECONDS seconds (default 60) on a scratch copy of
# the seed corpus (the repo's corpus is never written). Exits non-zero when the fuzzer finds a crash, leak,
# timeout or broken property; the input that caused it is kept and its path printed.
# Usage: tools/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work="$(mktemp -d "${TMPDIR:-/tmp}/cannonhold-fuzz.XXXXXX")"
cp -r fuzz/corpus/serial "$work/corpus"
mkdir "$work/artifacts"
echo "fuzz: serial_reader_fuzz for ${seconds}s in $work"

status=0
build/fuzz/fuzz/serial_reader_fuzz "$work/corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 >"$work/fuzz.log" 2>&1 || status=$?

grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/fuzz.log" || true
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
    echo "fuzz: FAILED (exit $status); log and inputs kept in $work" >&2
    grep -E 'ERROR|property broken|SUMMARY' "$work/fuzz.log" | head -n 20 >&2 || true
    for f in "$work"/artifacts/*; do [ -e "$f" ] && echo "fuzz: input $f" >&2; done
    exit 1
fi
echo "fuzz: no crash in ${seconds}s ($(ls "$work/corpus" | wc -l) corpus entries)"
rm -rf "$work"
