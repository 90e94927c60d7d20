#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzzer (the save-file reader for SECONDS seconds, default 60; the others for
# a share of it) on a scratch copy of its seed corpus (the repo's corpus is never written). Exits non-zero when the
# fuzzer finds a crash, leak, timeout or broken property; the input that caused it is kept and its path printed.
# Usage: tools/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# fuzz TARGET CORPUS SECONDS: one fuzzer on a scratch copy of its corpus; returns non-zero on a finding.
fuzz() {
    local target="$1" corpus="$2" secs="$3"
    local work
    work="$(mktemp -d "${TMPDIR:-/tmp}/cannonhold-fuzz.XXXXXX")"
    cp -r "fuzz/corpus/$corpus" "$work/corpus"
    mkdir "$work/artifacts"
    echo "fuzz: $target for ${secs}s in $work"
    local status=0
    "build/fuzz/fuzz/$target" "$work/corpus" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/artifacts/" -print_final_stats=1 >"$work/fuzz.log" 2>&1 || status=$?
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/fuzz.log" || true
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
        echo "fuzz: $target FAILED (exit $status); log and inputs kept in $work" >&2
        grep -E 'ERROR|property broken|SUMMARY' "$work/fuzz.log" | head -n 20 >&2 || true
        for f in "$work"/artifacts/*; do [ -e "$f" ] && echo "fuzz: input $f" >&2; done
        return 1
    fi
    echo "fuzz: $target: no crash in ${secs}s ($(ls "$work/corpus" | wc -l) corpus entries)"
    rm -rf "$work"
}

# The save file's reader gets the full time; its quick path, the resource texts and settings (shipped with the
# game) half each; the control script (a tester's own file, a small grammar) a sixth; the replay reader (files
# players pass around) half.
failed=0
fuzz serial_reader_fuzz serial "$seconds" || failed=1
fuzz saved_data_fuzz serial $((seconds / 2 > 0 ? seconds / 2 : 1)) || failed=1
fuzz resource_readers_fuzz resource_readers $((seconds / 2 > 0 ? seconds / 2 : 1)) || failed=1
fuzz settings_fuzz settings $((seconds / 2 > 0 ? seconds / 2 : 1)) || failed=1
fuzz control_script_fuzz control_script $((seconds / 6 > 0 ? seconds / 6 : 1)) || failed=1
fuzz replay_reader_fuzz replay_reader $((seconds / 2 > 0 ? seconds / 2 : 1)) || failed=1
fuzz font_fuzz font $((seconds / 6 > 0 ? seconds / 6 : 1)) || failed=1
exit "$failed"
