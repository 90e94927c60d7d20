#!/usr/bin/env bash
# The difficulty curve as the built-in player meets it: plays seeds 1..N headless (each in a fresh data folder,
# 16:9) and prints, per wave, the median base hit points left, the share of games that reached the wave, the
# wave's DScore and the gold earned and spent during it. Then the same for a less skilled player
# (--autoplay-skill), and one summary line per skill from 0 to 1.
# Usage: tools/curve.sh [-n SEEDS] [-j JOBS] [-s MIDDLE_SKILL] [-b BUILD_DIR] [-q]
#   -n  seeds 1..N (default 20)      -j  games at once (default 4; the machine may be shared)
#   -s  skill of the second table (default 0.5)   -b  build folder (default build/release)
#   -q  summaries only
set -euo pipefail
cd "$(dirname "$0")/.."
seeds=20 jobs=4 middle=0.5 build=build/release quiet=0
while getopts "n:j:s:b:q" opt; do
    case "$opt" in
    n) seeds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    s) middle="$OPTARG" ;;
    b) build="$OPTARG" ;;
    q) quiet=1 ;;
    *) exit 2 ;;
    esac
done
bin="$build/src/app/cannonhold"
[ -x "$bin" ] || { echo "curve: build first (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

play() { # SKILL -> one report per line in $out/SKILL.jsonl
    local skill="$1"
    seq 1 "$seeds" | xargs -P "$jobs" -I{} sh -c \
        "'$bin' --headless --autoplay-skill '$skill' --seed {} --width 1280 --height 720 2>/dev/null > '$out/$skill.{}.json'"
    cat "$out/$skill".*.json >"$out/$skill.jsonl"
}

skills="0 0.25 $middle 0.75 1"
for s in $(echo "$skills" | tr ' ' '\n' | sort -u); do play "$s"; done

python3 - "$out" "$middle" "$quiet" $skills <<'EOF'
import json, statistics, sys
out, middle, quiet, skills = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4:]

def load(skill):
    with open(f"{out}/{skill}.jsonl") as f:
        return [json.loads(line) for line in f if line.strip()]

def med(xs):
    return statistics.median(xs) if xs else 0

def table(skill, games):
    last = max(g["waves"] for g in games)
    max_hp = games[0]["per_wave"][0]["hp_start"] if games[0]["per_wave"] else 10
    print(f"\nskill {skill}: {len(games)} games")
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

def summary(skill, games, worst=None, max_hp=10):
    ends = sorted(g["waves"] for g in games)
    line = (f"skill {skill:>4}: last wave median {med(ends):5.1f}, min {ends[0]}, max {ends[-1]}; "
            f"games over {sum(g['result'] == 'game_over' for g in games)}/{len(games)}")
    if worst: line += f"; largest drop of the median HP {worst[0]:.2f} ({100 * worst[0] / max_hp:.0f} %) at wave {worst[1]}"
    print(line)

results = {s: load(s) for s in dict.fromkeys(skills)}
worst = {}
if not quiet:
    for s in ("1", middle):
        worst[s] = table(s, results[s])
print()
for s in sorted(results, key=float):
    w = worst.get(s)
    summary(s, results[s], w[0] if w else None, w[1] if w else 10)
EOF
