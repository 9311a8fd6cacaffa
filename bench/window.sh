#!/usr/bin/env bash
# The real game in a window on a 2-core share of this machine: an Xvfb screen, the game and
# the X server pinned to two cores with taskset (llvmpipe told it has two threads, as on a
# 2-core machine), the built-in player running, and every frame's time written by the game
# (--frame-times). Measured paced (60 frames a second, as played) and unpaced (as fast as it
# draws); the first seconds (loading, the main page) are left out.
#
#   bash bench/window.sh [--cores 0,1] [--seconds 40] [--skip 12] [--binary PATH] [--size 480x800] [--priority]
#
# --priority runs the game and the X server at nice -10 (root only), so other work on a busy
# machine takes less of the two cores from them: closer to a 2-core machine of their own.
#
# Prints per mode: fps, p50 / p99 of the frame interval (start of one frame to the next: what
# the screen shows), the share of frames over 17 and 25 ms, and p50 / p99 of the frame's own
# work. Needs Xvfb, taskset and python3. Other work on the machine slows llvmpipe: the load
# average is printed; pick quiet moments and repeat.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BIN="$ROOT/build/dev/game/velgrim"
CORES=0,1
SECONDS_RUN=40
SKIP=12
SIZE=480x800
NICE=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) CORES="$2"; shift 2 ;;
    --seconds) SECONDS_RUN="$2"; shift 2 ;;
    --skip) SKIP="$2"; shift 2 ;;
    --binary) BIN="$2"; shift 2 ;;
    --size) SIZE="$2"; shift 2 ;;
    --priority) NICE=(nice -n -10); shift ;;
    *) echo "window.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$BIN" ] || { echo "window.sh: no game at $BIN (build it first)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "window.sh: Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }
NCORES=$(echo "$CORES" | tr ',' '\n' | wc -l)
WORK="$(mktemp -d)"
XPID=""
cleanup() {
  if [ -n "$XPID" ]; then kill "$XPID" 2>/dev/null || true; wait "$XPID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# A display number nobody uses.
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then DISPLAY_NUM=$n; break; fi
done
W=${SIZE%x*} H=${SIZE#*x}
"${NICE[@]}" taskset -c "$CORES" Xvfb ":$DISPLAY_NUM" -screen 0 "${W}x${H}x24" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XPID=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] && break; sleep 0.1; done
[ -e "/tmp/.X11-unix/X$DISPLAY_NUM" ] || { echo "window.sh: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }

FRAMES=$((SECONDS_RUN * 60))
run() {  # $1: label, $2...: extra options
  local label="$1"
  shift
  rm -rf "$WORK/data"
  DISPLAY=":$DISPLAY_NUM" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LP_NUM_THREADS="$NCORES" \
    "${NICE[@]}" taskset -c "$CORES" "$BIN" --autoplay --data-dir "$WORK/data" --size "$SIZE" --frames "$FRAMES" \
    --frame-times "$WORK/$label.txt" "$@" >"$WORK/$label.log" 2>&1 || {
    echo "window.sh: the game failed ($label)" >&2
    tail -5 "$WORK/$label.log" >&2
    exit 1
  }
  python3 - "$label" "$WORK/$label.txt" "$SKIP" <<'EOF'
import sys
label, path, skip = sys.argv[1], sys.argv[2], float(sys.argv[3])
rows = [l.split() for l in open(path) if l[0] != "#"]
rows = [(float(r[1]), float(r[2])) for r in rows if float(r[1]) >= 0]
t, keep = 0.0, []
for interval, work in rows:
    if t >= skip * 1000:
        keep.append((interval, work))
    t += interval
def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))]
iv = [k[0] for k in keep]
wk = [k[1] for k in keep]
fps = len(iv) / (sum(iv) / 1000)
over17 = 100 * sum(1 for x in iv if x > 17) / len(iv)
over25 = 100 * sum(1 for x in iv if x > 25) / len(iv)
print(f"{label:<8} {fps:6.1f} fps   interval p50 {pct(iv, 50):5.1f} ms  p99 {pct(iv, 99):5.1f} ms   "
      f"over 17 ms {over17:4.1f} %  over 25 ms {over25:4.1f} %   work p50 {pct(wk, 50):5.1f} ms  p99 {pct(wk, 99):5.1f} ms"
      f"   ({len(iv)} frames)")
EOF
}

echo "window $SIZE on cores $CORES${NICE:+ at nice -10}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
run paced
run unpaced --unpaced
