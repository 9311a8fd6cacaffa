#!/usr/bin/env bash
# Headless start to the main page: the frame the main page first shows is found with the
# state dump (flow.page "menu"), then the game is started to that frame again and again, each
# time with a fresh data folder, and the median wall and processor times are printed. The sound
# cache is the user's as the game finds it ("warm"), and an empty one ("cold": a first start).
#
#   bash bench/startup.sh [--runs N] [--binary PATH]
#
# Needs a built velgrim (cmake --build --preset dev) and python3. Other work on the machine
# shows in the wall time more than in the processor time; the load average is printed.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="$ROOT/build/dev/game/velgrim"
RUNS=9
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS="$2"; shift 2 ;;
    --binary) BIN="$2"; shift 2 ;;
    *) echo "startup.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$BIN" ] || { echo "startup.sh: no game at $BIN (build it first)" >&2; exit 2; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

page_at() {  # the page shown after $1 frames
  rm -rf "$WORK/d"
  "$BIN" --headless --data-dir "$WORK/d" --frames "$1" --dump-state "$WORK/s.json" >/dev/null 2>&1
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["flow"]["page"])' "$WORK/s.json"
}
lo=1 hi=2000
[ "$(page_at $hi)" = menu ] || { echo "startup.sh: no main page within $hi frames" >&2; exit 1; }
while [ $((hi - lo)) -gt 1 ]; do
  mid=$(((lo + hi) / 2))
  if [ "$(page_at $mid)" = menu ]; then hi=$mid; else lo=$mid; fi
done
FRAME=$hi

measure() {  # $1: label, $2: cache folder for the runs ("" = the user's)
  : >"$WORK/times"
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/d"
    if [ -n "$2" ]; then rm -rf "$2"; fi
    if [ -n "$2" ]; then
      XDG_CACHE_HOME="$2" /usr/bin/time -f "%e %U %S" -a -o "$WORK/times" \
        "$BIN" --headless --data-dir "$WORK/d" --frames "$FRAME" >/dev/null 2>&1
    else
      /usr/bin/time -f "%e %U %S" -a -o "$WORK/times" "$BIN" --headless --data-dir "$WORK/d" --frames "$FRAME" \
        >/dev/null 2>&1
    fi
  done
  python3 - "$1" "$WORK/times" <<'EOF'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[2]) if l.strip() and l[0].isdigit()]
wall = statistics.median(r[0] for r in rows)
cpu = statistics.median(r[1] + r[2] for r in rows)
print(f"{sys.argv[1]:<22} wall {wall:.3f} s   cpu {cpu:.3f} s   (median of {len(rows)})")
EOF
}

echo "main page shows at frame $FRAME; load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$BIN" --headless --data-dir "$WORK/warm" --frames 1 >/dev/null 2>&1  # fills the user's sound cache
measure "start, sound cache warm" ""
measure "start, sound cache cold" "$WORK/cold-cache"
