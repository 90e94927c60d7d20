#!/usr/bin/env bash
# Plays the game as a hostile user would: stop signals all through the game-over routine, a store that is
# locked or deleted while the game runs, cut fonts, bad command lines, a FIFO for the event log, a read-only
# data folder, signals in pairs. Each case prints PASS or FAIL with what it saw; the exit status is the number
# of failures. Usage: tools/hostile.sh [BINARY] (default: build/release/src/app/cannonhold)
set -uo pipefail
cd "$(dirname "$0")/.."
bin="$(realpath "${1:-build/release/src/app/cannonhold}")"
work="$(mktemp -d "${TMPDIR:-/tmp}/cannonhold-hostile.XXXXXX")"
trap 'chattr -i "$work/ro" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pref() { sqlite3 "$1/prefs.db" "SELECT value FROM prefs WHERE key='$2'" 2>/dev/null; }
run() { timeout 120 "$bin" --headless "$@" >"$work/out.txt" 2>"$work/err.txt"; }

# 1. The game-over routine of seed 1 lasts several seconds; a stop signal at any moment of it keeps the
#    game's records once and leaves no save.
mkdir -p "$work/ref"
run --autoplay --seed 1 --fixed-dt 0.0333333 --data-dir "$work/ref"
kills=$(pref "$work/ref" TOTAL_KILLED_COUNT)
over=$(python3 -c "import json,sys; print(json.load(open('$work/out.txt'))['sim_seconds'])")
ok=1
for offset in -4 -3 -2 -1 -0.5 0; do
    at=$(python3 -c "print(round($over + $offset, 2))")
    d="$work/go$at" && mkdir -p "$d"
    echo "at $at signal TERM" >"$work/s.script"
    run --autoplay --seed 1 --fixed-dt 0.0333333 --data-dir "$d" --script "$work/s.script"
    got=$(pref "$d" TOTAL_KILLED_COUNT)
    [ "$got" = "$kills" ] && [ ! -e "$d/game.saved" ] || { ok=0; echo "  signal at $at: TOTAL_KILLED_COUNT=$got"; }
done
[ "$ok" = 1 ] && pass "signal during the game-over routine keeps TOTAL_KILLED_COUNT=$kills once" ||
    fail "signal during the game-over routine"

# 2. prefs.db locked by another process at start-up: nothing stored is lost, this run's game is merged in.
seed_store() {
    mkdir -p "$1"
    sqlite3 "$1/prefs.db" "PRAGMA journal_mode=WAL; CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL,
        value INTEGER NOT NULL) WITHOUT ROWID; INSERT INTO prefs VALUES('HI_SCORE',500000),('GAMES_COUNT',2),
        ('GAMES_NO_HIGH_SCORE',3),('music_volume',30),('TOTAL_KILLED_COUNT',1000),('FIRST_RUN',1);" >/dev/null
}
d="$work/locked" && seed_store "$d"
python3 - "$d/prefs.db" <<'EOF' &
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute("PRAGMA locking_mode=EXCLUSIVE"); c.execute("BEGIN EXCLUSIVE")
c.execute("UPDATE prefs SET value=value WHERE key='HI_SCORE'")
time.sleep(2); c.execute("ROLLBACK"); c.close()
EOF
locker=$!
sleep 0.3
run --autoplay --seed 1 --fixed-dt 0.0333333 --data-dir "$d"
wait "$locker"
got="$(pref "$d" HI_SCORE) $(pref "$d" GAMES_COUNT) $(pref "$d" GAMES_NO_HIGH_SCORE) $(pref "$d" music_volume) $(pref "$d" TOTAL_KILLED_COUNT)"
want="500000 3 4 30 $((1000 + kills))"
[ "$got" = "$want" ] && pass "store locked at start-up: merged to '$got'" || fail "store locked at start-up: '$got', not '$want'"

# 3. prefs.db locked by another process while the game plays and ends: no frame waits on it; the records
#    land once the lock goes (here within the 3 s the game gives them at the end), and a lock that outlasts
#    that names every value it kept back in the log.
locked_run() { # SECONDS_HELD DIR
    seed_store "$2"
    python3 - "$2/prefs.db" "$1" <<'EOF2' &
import sqlite3, sys, time
time.sleep(0.5)
c = sqlite3.connect(sys.argv[1], isolation_level=None); c.execute("BEGIN EXCLUSIVE")
time.sleep(float(sys.argv[2])); c.execute("COMMIT"); c.close()
EOF2
    local locker=$!
    run --autoplay --seed 1 --fixed-dt 0.0333333 --data-dir "$2"
    wait "$locker"
}
locked_run 2.5 "$work/lockedlate"
worst=$(python3 -c "import json; print(json.load(open('$work/out.txt'))['frame_ms']['max'])")
got=$(pref "$work/lockedlate" TOTAL_KILLED_COUNT)
if python3 -c "import sys; sys.exit(0 if $worst < 50 else 1)" && [ "$got" = "$((1000 + kills))" ]; then
    pass "store locked for 2.5 s while the game ends: worst frame ${worst} ms, TOTAL_KILLED_COUNT=$got"
else
    fail "store locked while the game ends: worst frame ${worst} ms, TOTAL_KILLED_COUNT=$got"
fi
locked_run 30 "$work/lockedlong"
worst=$(python3 -c "import json; print(json.load(open('$work/out.txt'))['frame_ms']['max'])")
if python3 -c "import sys; sys.exit(0 if $worst < 50 else 1)" && grep -q "could not be written.*TOTAL_KILLED_COUNT=$((1000 + kills))" "$work/err.txt"; then
    pass "store locked past the end: worst frame ${worst} ms, the kept-back values are named in the log"
else
    fail "store locked past the end: worst frame ${worst} ms, $(grep -c 'could not be written' "$work/err.txt") log line(s)"
fi

# 4. Store files deleted while the game runs: everything is there at the end.
d="$work/deleted" && seed_store "$d"
(sleep 1; rm -f "$d/prefs.db" "$d/prefs.db-wal" "$d/prefs.db-shm" "$d"/gameservice.db*) &
run --autoplay --seed 1 --fixed-dt 0.0333333 --data-dir "$d"
wait
got="$(pref "$d" HI_SCORE) $(pref "$d" TOTAL_KILLED_COUNT)"
scores=$(sqlite3 "$d/gameservice.db" "SELECT count(*) FROM scores" 2>/dev/null)
[ "$got" = "500000 $((1000 + kills))" ] && [ "${scores:-0}" -ge 1 ] && grep -q "deleted or replaced" "$work/err.txt" &&
    pass "store files deleted while running: '$got', $scores score(s), logged" ||
    fail "store files deleted while running: '$got', ${scores:-no} scores"

# 5. Cut fonts: a message and exit code 2, never a crash.
ok=1
for keep in 5000 50000 100000; do
    rm -rf "$work/assets" && cp -r assets "$work/assets"
    truncate -s "$keep" "$work/assets/fonts/DejaVuSans.ttf"
    run --frames 3 --asset-dir "$work/assets" --data-dir "$work/fonts"
    rc=$?
    [ "$rc" = 2 ] && grep -q "DejaVuSans.ttf' is damaged" "$work/err.txt" || { ok=0; echo "  cut to $keep: exit $rc"; }
done
[ "$ok" = 1 ] && pass "cut fonts exit 2 with the file named" || fail "cut fonts"

# 6. Bad command-line values exit 2.
ok=1
for args in "--max-waves -1" "--max-waves 0" "--max-waves -2147483648" "--fixed-dt 1e-30" "--fixed-dt nan" \
    "--fixed-dt 1e30"; do
    # shellcheck disable=SC2086
    run --autoplay $args --data-dir "$work/cli"
    rc=$?
    [ "$rc" = 2 ] || { ok=0; echo "  $args: exit $rc"; }
done
[ "$ok" = 1 ] && pass "bad command-line values exit 2" || fail "bad command-line values"

# 7. A FIFO as the event log does not hold start-up; a script with a byte-order mark runs.
mkdir -p "$work/fifo" && mkfifo "$work/fifo/analytics.jsonl"
printf '\xef\xbb\xbfat 1 tap NewGame\nat 3 quit\n' >"$work/bom.script"
run --data-dir "$work/fifo" --script "$work/bom.script" --fixed-dt 0.0333333
rc=$?
[ "$rc" = 0 ] && pass "FIFO event log and a script with a byte-order mark: exit 0" || fail "FIFO / BOM: exit $rc"

# 8. An installed copy without its assets does not run on its build tree's.
mkdir -p "$work/prefix/bin" && cp "$bin" "$work/prefix/bin/cannonhold"
timeout 60 "$work/prefix/bin/cannonhold" --headless --frames 3 --data-dir "$work/inst" >/dev/null 2>"$work/err.txt"
rc=$?
[ "$rc" = 2 ] && grep -q "does not use the assets" "$work/err.txt" && pass "installed copy without assets: exit 2" ||
    fail "installed copy without assets: exit $rc"

# 9. A read-only data folder: played, exit 0.
mkdir -p "$work/ro" && chattr +i "$work/ro" 2>/dev/null
run --frames 30 --data-dir "$work/ro"
rc=$?
chattr -i "$work/ro" 2>/dev/null
[ "$rc" = 0 ] && grep -q "nothing it writes is kept" "$work/err.txt" && pass "read-only data folder: played, exit 0" ||
    fail "read-only data folder: exit $rc"

# 10. Two stop signals within milliseconds, and early ones (from 20 ms after the start: before that the
#     system is still loading the program's libraries and no code of the game has run): always in order.
bad=0
for i in $(seq 1 40); do
    d="$work/sig$i" && mkdir -p "$d"
    "$bin" --headless --seconds 100000 --fixed-dt 0.0333333 --data-dir "$d" >/dev/null 2>&1 &
    pid=$!
    if [ $((i % 2)) = 0 ]; then sleep 0.0$((RANDOM % 8 + 2)); else sleep 0.4; fi
    kill -TERM "$pid" 2>/dev/null
    sleep 0.00$((RANDOM % 4 + 1))
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    rc=$?
    [ "$rc" = 0 ] || { bad=$((bad + 1)); echo "  run $i: exit $rc"; }
done
[ "$bad" = 0 ] && pass "40 runs with two SIGTERMs (half 20-90 ms after the start): all exit 0" || fail "signals: $bad of 40"

# 11. Non-numeric stored settings: a warning and the default.
d="$work/text" && seed_store "$d"
sqlite3 "$d/prefs.db" "UPDATE prefs SET value='loud' WHERE key='music_volume'; INSERT INTO prefs VALUES('difficulty','NaN');"
run --frames 3 --data-dir "$d" --dump-state "$work/state.json"
music=$(python3 -c "import json; print(json.load(open('$work/state.json'))['settings']['music_volume'])" 2>/dev/null)
[ "$music" = 100 ] && grep -q "not a whole number" "$work/err.txt" && pass "text in prefs: warning and the default" ||
    fail "text in prefs: music $music"

echo "$failures failure(s)"
exit "$failures"
