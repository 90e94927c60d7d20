#!/usr/bin/env bash
# The difficulty curve as the built-in player meets it: plays seeds 1..N headless (each in a fresh data folder,
# 16:9) and prints, per wave, the median base hit points left, the share of games that reached the wave, the
# wave's DScore and the gold earned and spent during it. Then the same for a less skilled player
# (--autoplay-skill), and one summary line per skill from 0 to 1: the last wave (median, p10, p90, lowest,
# highest), the minutes of play, the games lost inside their first minute, the share of the gold earned that
# was never spent, and the minute of the last upgrade bought (medians over the games).
# Usage: tools/curve.sh [-n SEEDS] [-j JOBS] [-s MIDDLE_SKILL] [-b BUILD_DIR] [-a ASSET_DIR] [-d DIFFICULTY] [-q]
#   -n  seeds 1..N (default 20)      -j  games at once (default 4; the machine may be shared)
#   -s  skill of the second table (default 0.5)   -b  build folder (default build/release)
#   -a  resource folder to play (default: the build's own, assets/ of its source tree), to try content
#   -d, --difficulty  relaxed, normal (default) or hard: every game starts at it (as chosen on the home screen)
#   -q  summaries only
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=20 jobs=4 middle=0.5 build=build/release quiet=0 difficulty=normal assets=
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --difficulty) difficulty="${2:?--difficulty needs relaxed, normal or hard}"; shift 2 ;;
    --difficulty=*) difficulty="${1#*=}"; shift ;;
    *) args+=("$1"); shift ;;
    esac
done
set -- "${args[@]+"${args[@]}"}"
while getopts "n:j:s:b:a:d:q" opt; do
    case "$opt" in
    n) seeds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    s) middle="$OPTARG" ;;
    b) build="$OPTARG" ;;
    a) assets="$(cd "$OPTARG" && pwd)" ;;
    d) difficulty="$OPTARG" ;;
    q) quiet=1 ;;
    *) exit 2 ;;
    esac
done
# The numbers the home screen's choice is stored as (key "difficulty" of prefs.db).
case "$difficulty" in
relaxed) level=0 ;;
normal) level=1 ;;
hard) level=2 ;;
*) echo "curve: difficulty is relaxed, normal or hard, not '$difficulty'" >&2; exit 2 ;;
esac
bin="$build/src/app/cannonhold"
[ -x "$bin" ] || { echo "curve: build first (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# A fresh data folder per game, holding only the chosen difficulty.
prefs() { # DIR
    mkdir -p "$1"
    python3 -c 'import sqlite3, sys
db = sqlite3.connect(sys.argv[1] + "/prefs.db")
db.execute("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID")
db.execute("INSERT OR REPLACE INTO prefs VALUES (?, ?)", ("difficulty", int(sys.argv[2])))
db.commit()' "$1" "$level"
}
export -f prefs
assetArg=""
[ -z "$assets" ] || assetArg="--asset-dir '$assets'"

export out level bin

play() { # SKILL -> one report per line in $out/SKILL.jsonl
    local skill="$1"
    seq 1 "$seeds" | xargs -P "$jobs" -I{} bash -c \
        "prefs '$out/data.$skill.{}' && '$bin' --headless --autoplay-skill '$skill' --seed {} --width 1280 --height 720 $assetArg \
         --data-dir '$out/data.$skill.{}' 2>/dev/null > '$out/$skill.{}.json'"
    cat "$out/$skill".*.json >"$out/$skill.jsonl"
}

skills="0 0.25 $middle 0.75 1"
for s in $(echo "$skills" | tr ' ' '\n' | sort -u); do play "$s"; done

python3 - "$out" "$middle" "$quiet" "$difficulty" $skills <<'EOF'
import json, math, statistics, sys
out, middle, quiet, difficulty, skills = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4], sys.argv[5:]

def load(skill):
    with open(f"{out}/{skill}.jsonl") as f:
        return [json.loads(line) for line in f if line.strip()]

def med(xs):
    return statistics.median(xs) if xs else 0

def pct(xs, q):  # nearest rank
    xs = sorted(xs)
    return xs[min(len(xs), max(1, math.ceil(q * len(xs)))) - 1] if xs else 0

def table(skill, games):
    last = max(g["waves"] for g in games)
    max_hp = games[0]["per_wave"][0]["hp_start"] if games[0]["per_wave"] else 10
    print(f"\nskill {skill} ({difficulty}): {len(games)} games")
    print(" wave | median HP left | reached | DScore (median) | doubled | gold earned | gold spent")
    prev = max_hp
    worst = (0.0, 0)
    for w in range(1, last + 1):
        rows = [next((x for x in g["per_wave"] if x["wave"] == w), None) for g in games]
        seen = [r for r in rows if r]
        hp = med([r["hp_end"] if r else 0.0 for r in rows])
        doubled = 0
        for g in games:
            pw = g["per_wave"]
            for i, r in enumerate(pw):
                if r["wave"] == w:
                    doubled += any(abs(o["start_seconds"] - r["start_seconds"]) < 1e-6
                                   for j, o in enumerate(pw) if j != i)
        if prev - hp > worst[0]: worst = (prev - hp, w)
        prev = hp
        gen = " gen" if seen and all(r["generated"] for r in seen) else ""
        print(f" {w:4d} | {hp:14.2f} | {100 * len(seen) / len(games):6.0f}% | "
              f"{med([r['dscore'] for r in seen]):15.0f} | {100 * doubled / max(len(seen), 1):6.0f}% | "
              f"{med([r['gold_earned'] for r in seen]):11.0f} | {med([r['gold_spent'] for r in seen]):10.0f}{gen}")
    return worst, max_hp

def begun(g):  # game time of the first wave: the home screen and the tutorial's panels are not play
    return g["per_wave"][0]["start_seconds"] if g["per_wave"] else 0.0

def summary(skill, games, worst=None, max_hp=10):
    ends = sorted(g["waves"] for g in games)
    # (Reports of older builds lack the two clocks: the nearest figures they hold stand in.)
    minutes = [(g.get("game_seconds", g["sim_seconds"]) - begun(g)) / 60 for g in games]
    early = sum(g["result"] == "game_over" and m < 1 for g, m in zip(games, minutes))
    earned = [sum(w["gold_earned"] for w in g["per_wave"]) for g in games]
    spent = [sum(w["gold_spent"] for w in g["per_wave"]) for g in games]
    unspent = [100 * (e - s) / e for e, s in zip(earned, spent) if e > 0]
    def last_upgrade(g):
        if "last_upgrade_seconds" in g: return g["last_upgrade_seconds"]
        return max((w["start_seconds"] for w in g["per_wave"] if w["gold_spent"] > 0), default=0)
    bought = [(last_upgrade(g) - begun(g)) / 60 for g in games if last_upgrade(g) > 0]
    line = (f"skill {skill:>4}: last wave median {med(ends):5.1f}, p10 {pct(ends, 0.1)}, p90 {pct(ends, 0.9)}, "
            f"min {ends[0]}, max {ends[-1]}; minutes {med(minutes):4.1f}; "
            f"games over {sum(g['result'] == 'game_over' for g in games)}/{len(games)} "
            f"({early} in the first minute); gold never spent {med(unspent):3.0f} %; "
            f"last upgrade at minute {med(bought):4.1f}")
    if worst: line += f"; largest drop of the median HP {worst[0]:.2f} ({100 * worst[0] / max_hp:.0f} %) at wave {worst[1]}"
    print(line)

results = {s: load(s) for s in dict.fromkeys(skills)}
worst = {}
if not quiet:
    for s in ("1", middle):
        worst[s] = table(s, results[s])
print(f"\n{difficulty}, seeds 1-{len(results[skills[0]])}")
for s in sorted(results, key=float):
    w = worst.get(s)
    summary(s, results[s], w[0] if w else None, w[1] if w else 10)
EOF
