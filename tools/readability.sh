#!/usr/bin/env bash
# How readable the field is, as the built-in player's games show it: for each screen size and interface size
# a headless game on a fresh data folder is sampled once a second (waves 2-6, home camera view) through the
# state dump, and one table row says
#   ui%      the interface scale the HUD took (the player asked for the column's scale)
#   form     the HUD's arrangement: score and hit points in two corners or one column, at the top or bottom
#   GRUNT ... median body height on screen per monster class, in pixels (the smallest grunt in brackets)
#   hp       the HP numbers over monsters, in pixels of a line: the size 95 % of them reach
#   covered  the share of on-screen monster samples whose body's middle lies under a shown interface element
#   ui/ui    top-level interface rectangles overlapping each other (names joined by '+')
#   base     interface rectangles over the base;  lanes: over the stretches where the three approaches enter
#   text     the lowest contrast of any text against what is drawn behind it (and which text), fades aside
# Usage: tools/readability.sh [-b BUILD_DIR] [-s SEEDS] [-j JOBS] [-z "WxH ..."] [-u "75 100 150"]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release seeds="1 2 3" jobs=4
sizes="720x1280 1080x2400 1024x768 1280x720 2400x1080 2560x1080 800x480"
scales="75 100 150"
while getopts "b:s:j:z:u:" opt; do
    case "$opt" in
    b) build="$OPTARG" ;;
    s) seeds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    z) sizes="$OPTARG" ;;
    u) scales="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
bin="$build/src/app/cannonhold"
[ -x "$bin" ] || { echo "readability: build first (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# One dump a second for the first 100 seconds (the tutorial, then waves 1 to about 8).
for t in $(seq 1 100); do echo "at $t dump @DIR@/s$t.json"; done >"$out/template.script"

jobsFile="$out/jobs"
: >"$jobsFile"
for size in $sizes; do
    for scale in $scales; do
        for seed in $seeds; do echo "$size $scale $seed" >>"$jobsFile"; done
    done
done

run() { # SIZE SCALE SEED
    local size="$1" scale="$2" seed="$3" w h d
    w=${size%x*}
    h=${size#*x}
    d="$out/$size-$scale-$seed"
    mkdir -p "$d/data"
    python3 -c 'import sqlite3,sys
db=sqlite3.connect(sys.argv[1]+"/prefs.db")
db.execute("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID")
db.execute("INSERT OR REPLACE INTO prefs VALUES(?,?)", ("ui_scale", int(sys.argv[2])))
db.commit()' "$d/data" "$scale"
    sed "s|@DIR@|$d|" "$out/template.script" >"$d/script"
    "$bin" --headless --autoplay --seed "$seed" --width "$w" --height "$h" --data-dir "$d/data" \
        --script "$d/script" --seconds 101 >/dev/null 2>&1 || true
}
export -f run
export out bin
xargs -P "$jobs" -L 1 bash -c 'run "$@"' _ <"$jobsFile"

python3 - "$out" "$sizes" "$scales" "$seeds" <<'EOF'
import glob, json, os, statistics, sys
out, sizes, scales, seeds = sys.argv[1], sys.argv[2].split(), sys.argv[3].split(), sys.argv[4].split()
classes = ["GRUNT", "WARRIROR", "ARCHER", "KING", "DRAGON"]
short = {"GRUNT": "grunt", "WARRIROR": "warr", "ARCHER": "arch", "KING": "king", "DRAGON": "drag"}

def overlap(a, b, slack=0.5):
    return a[0] + slack < b[2] and b[0] + slack < a[2] and a[1] + slack < b[3] and b[1] + slack < a[3]

head = ["size", "ui%", "req", "form"] + [short[c] for c in classes] + ["hp", "covered", "ui/ui", "base",
        "lanes", "text"]
rows = []
for size in sizes:
    for scale in scales:
        heights = {c: [] for c in classes}
        hp, on, cov = [], 0, 0
        uiui, base, lanes = set(), set(), set()
        worst = (99.0, "")
        applied, form = None, "?"
        for seed in seeds:
            d = f"{out}/{size}-{scale}-{seed}"
            for f in glob.glob(d + "/s*.json"):
                try:
                    s = json.load(open(f))
                except Exception:
                    continue
                if s.get("state") != "STARTED" or not (2 <= s["waves"] <= 6) or s["camera_view"] != 0:
                    continue
                field = s.get("field", {})
                vp = field.get("viewport", [0, 0, 1, 1])
                rects = [r for r in s["ui"] if r["canvas"] == "INGAME_UI"]
                for t in s["texts"]:
                    if t["name"] == "HP_TEXT" and applied is None:
                        applied = round(t["px"] / 24 / (min(vp[2], vp[3]) / 720) * 100)
                    if t.get("alpha", 1) >= 0.99 and t["contrast"] < worst[0]:
                        worst = (t["contrast"], t["name"])
                stats = next((r for r in rects if r["name"] == "STATS_PANEL"), None)
                score = next((r for r in rects if r["name"] == "SCORE_PANEL"), None)
                if stats and score:
                    # Side by side in the corners, or stacked in one column.
                    form = "corners" if score["rect"][0] > stats["rect"][2] else "column"
                    form += "-top" if stats["rect"][1] > vp[3] * 0.5 else "-bottom"
                for m in s["monsters"]:
                    if not m["on_screen"]:
                        continue
                    on += 1
                    cov += 1 if m["covered"] else 0
                    if m["class"] in heights:
                        heights[m["class"]].append(m["height_px"])
                    if m["hp_text_px"] > 0:
                        hp.append(m["hp_text_px"])
                solid = [r for r in rects if r["name"] not in ("WAVE_BANNER",)]
                for i, a in enumerate(solid):
                    for b in solid[i + 1:]:
                        if overlap(a["rect"], b["rect"]):
                            uiui.add("+".join(sorted([a["name"], b["name"]])))
                    if "base" in field and overlap(a["rect"], field["base"]):
                        base.add(a["name"])
                    for lane in ("lane_up", "lane_left", "lane_right"):
                        if lane in field and overlap(a["rect"], field[lane]):
                            lanes.add(a["name"] + "@" + lane[5:])
                banner = next((r for r in rects if r["name"] == "WAVE_BANNER"), None)
                if banner and "base" in field and overlap(banner["rect"], field["base"]):
                    base.add("WAVE_BANNER")
        def med(c):
            v = heights[c]
            if not v:
                return "-"
            return f"{statistics.median(v):.0f}" + (f"({min(v):.0f})" if c == "GRUNT" else "")
        rows.append([size, str(applied) if applied else "?", scale, form] + [med(c) for c in classes] +
                    [f"{sorted(hp)[len(hp) // 20]:.1f}" if hp else "-", f"{100.0 * cov / on:.1f}%" if on else "-",
                     ",".join(sorted(uiui)) or "-", ",".join(sorted(base)) or "-", ",".join(sorted(lanes)) or "-",
                     f"{worst[0]:.2f} {worst[1]}" if worst[1] else "-"])
widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
# The long lists go last and unpadded.
fixed = len(head) - 4
print("  ".join(h.ljust(widths[i]) for i, h in enumerate(head[:fixed])), "  ".join(head[fixed:]))
for r in rows:
    print("  ".join(c.ljust(widths[i]) for i, c in enumerate(r[:fixed])), "  ".join(r[fixed:]))
EOF
