#!/usr/bin/env bash
# Remakes the pictures of docs/leaderboards.md from the real game and the real score server: a
# server on loopback filled with 40 players (fill_server.py, their avatars served beside it), then
# a fresh install in each language placed in Berlin: the first run's guide played through with
# gestures, its new best, the leaderboards page on each tab; and the built-in player's first run
# with the rival panel and a rival being passed.
# Usage: docs/leaderboards/pictures.sh [build/dev]   (needs python3)
set -euo pipefail
cd "$(dirname "$0")"
build="$(cd "${1:-../../build/dev}" && pwd)"
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir "$work/avatars"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 fill_server.py serve "$work/avatars" "$port" &
pids+=($!)

# Each picture gets a server of its own with the same 40 players, so no picture shows the
# scores the others posted.
fresh_server() {
  rm -f "$work"/scores.db*
  "$build/server/velgrim-server" --listen 127.0.0.1:0 --db "sqlite:$work/scores.db" --quiet >"$work/server.out" 2>/dev/null &
  server_pid=$!
  for _ in $(seq 50); do grep -q listening "$work/server.out" && break; sleep 0.1; done
  server="http://$(sed -n 's/^velgrim-server listening on //p' "$work/server.out")/"
  python3 fill_server.py fill "$server" "$work/avatars" "http://127.0.0.1:$port/"
}

# The guide: left, right, up, down, a double tap for the hoverboard, the head-start button;
# then the new best's page and the leaderboards page.
guide='240 tap 240 560
400 swipe left
480 swipe right
560 swipe up
640 swipe down
720 doubletap
800 click headStart
2150 click ButtonBonusOk
2300 click ButtonTapContinue
'
printf '%s' "$guide" > "$work/after.txt"
printf '%s2460 click ButtonTopFriend\n' "$guide" > "$work/friends.txt"
printf '%s2460 click ButtonTopMultiplayer\n' "$guide" > "$work/race.txt"
printf '' > "$work/none.txt"

shot() {  # code locale name script frame [more options]
  local dir="$work/data-$1-$3"
  rm -rf "$dir" && mkdir -p "$dir"
  fresh_server
  LC_ALL="$2" VELGRIM_LOCATION="52.52,13.405" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
    "$build/game/velgrim" --headless --seed 7 --data-dir "$dir" --score-server "$server" \
    --script "$work/$4" --screenshot "$1-$3.png" --at-frame "$5" --frames "$(($5 + 1))" "${@:6}" >/dev/null
  kill "$server_pid" && wait "$server_pid" || true
}

for lang in en:en_US.UTF-8 jp:ja_JP.UTF-8 sa:ar_SA.UTF-8; do
  code="${lang%%:*}" locale="${lang#*:}"
  shot "$code" "$locale" newbest after.txt 2240
  shot "$code" "$locale" country after.txt 2450
  shot "$code" "$locale" friends friends.txt 2480
  shot "$code" "$locale" race race.txt 2480
  shot "$code" "$locale" rival none.txt 1150 --autoplay
  shot "$code" "$locale" passing none.txt 1262 --autoplay
done
