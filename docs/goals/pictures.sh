#!/usr/bin/env bash
# Remakes the pictures of docs/goals.md from the real game against the real velgrim-server: the
# server serves the day 2025-03-07 of the shipped catalogue (a 20-clover mission for two
# hoverboards, the word ROOF for 600-1199 coins) and the game's clock is set to that day with
# VELGRIM_NOW. In each language a fresh install's first start takes both goals on and plays the
# guide with the built-in player; the second start plays a run, pauses, goes home and opens a
# dialog, which shows what that run collected.
# Usage: docs/goals/pictures.sh [build/dev]
set -euo pipefail
cd "$(dirname "$0")"
build="$(cd "${1:-../../build/dev}" && pwd)"
game="$build/game/velgrim" server="$build/server/velgrim-server"
work="$(mktemp -d)"
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$server" --listen 127.0.0.1:0 --db "sqlite:$work/server.db" --date 2025-03-07 --quiet \
  --missions ../../assets/server/missions.json --challenges ../../assets/server/challenges.json \
  >"$work/server.out" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.05; done
base="http://$(sed -n 's/^velgrim-server listening on //p' "$work/server.out")/"

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VELGRIM_NOW=2025-03-07T12:00:00
run() {  # data-folder picture frame [options...]
  local data="$1" picture="$2" frame="$3"
  shift 3
  "$game" --headless --seed 7 --data-dir "$data" --score-server "$base" --screenshot "$picture" \
    --at-frame "$frame" --frames "$((frame + 1))" "$@" >/dev/null
}
copy() { rm -rf "$2" && cp -r "$1" "$2"; }

pause_home_open() {  # the run is paused at frame 2500, left for the main page, the dialog opened
  printf '2500 click ButtonPause\n2520 click ButtonHome\n2540 click %s\n' "$1" >"$work/open.txt"
}

for lang in en:en_US.UTF-8 jp:ja_JP.UTF-8 sa:ar_SA.UTF-8; do
  code="${lang%%:*}"
  export LC_ALL="${lang#*:}"
  # The main page of a first start, with both goals just taken on: the badges.
  mkdir -p "$work/$code-menu"
  run "$work/$code-menu" "$code-menu.png" 600
  # A first start that plays the guide.
  mkdir -p "$work/$code-played"
  run "$work/$code-played" "$work/unused.png" 1500 --autoplay
  for dialog in Missions:ButtonMissions Challenges:ButtonChallenge; do
    pause_home_open "${dialog#*:}"
    copy "$work/$code-played" "$work/$code-now"
    run "$work/$code-now" "$code-$(echo "${dialog%%:*}" | tr 'A-Z' 'a-z').png" 2620 --autoplay --script "$work/open.txt"
  done
done

# The run (the same in every language): the goals' panels and the word's first letter on the
# track, then the word's panel as the letter is taken.
export LC_ALL=en_US.UTF-8
for shot in run:472 taken:505; do
  copy "$work/en-played" "$work/en-now"
  run "$work/en-now" "en-${shot%%:*}.png" "${shot#*:}" --autoplay
done

# The server stopped: no content.
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
mkdir -p "$work/offline"
run "$work/offline" "en-offline.png" 300 --open Missions
