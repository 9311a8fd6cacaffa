#!/usr/bin/env bash
# Installs what is missing, builds, starts the score server (velgrim-server, its embedded
# SQLite store in the user's data folder) and the room service of the online race
# (velgrim-rooms) on loopback, plays, and stops what it started when the game ends.
#
# Ports: VELGRIM_SERVER_PORT (TCP, default 8080) and VELGRIM_ROOMS_PORT (UDP, default 5055).
# A port already taken is used as it is when our own server answers there; taken by anything
# else, the script says so and stops. Extra arguments go to the game (for example --autoplay).
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "play: $*"; }
fail() { echo "play: $*" >&2; exit 1; }

server_port="${VELGRIM_SERVER_PORT:-8080}"
rooms_port="${VELGRIM_ROOMS_PORT:-5055}"
for pair in "VELGRIM_SERVER_PORT=$server_port" "VELGRIM_ROOMS_PORT=$rooms_port"; do
  value="${pair#*=}"
  if ! [[ "$value" =~ ^[0-9]+$ ]] || [ "$value" -lt 1 ] || [ "$value" -gt 65535 ]; then
    fail "${pair%%=*} must be a port number from 1 to 65535, not '$value'"
  fi
done

# The game opens a window: without a display there is nothing to play on.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  fail "no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the game has no window to open;
      run it under a desktop session, or headless: build/dev/game/velgrim --headless --autoplay --frames 3000"
fi

# What holds a port now: "" when it is free, else the listing of its socket.
holder() {  # tcp|udp port
  if command -v ss >/dev/null 2>&1; then
    if [ "$1" = tcp ]; then ss -Htlnp "sport = :$2" 2>/dev/null || true; else ss -Hulnp "sport = :$2" 2>/dev/null || true; fi
  elif [ "$1" = tcp ] && (exec 3<>"/dev/tcp/127.0.0.1/$2") 2>/dev/null; then
    echo "something answers on 127.0.0.1:$2"
  fi
}
our_server_answers() {  # port
  curl -fsS -m 1 -D - -o /dev/null "http://127.0.0.1:$1/ready" 2>/dev/null | grep -qi '^server: *velgrim-server'
}

reuse_server=no
if [ -n "$(holder tcp "$server_port")" ]; then
  if our_server_answers "$server_port"; then
    reuse_server=yes
  else
    fail "TCP port $server_port is taken by another program, not a velgrim-server:
      $(holder tcp "$server_port")
      free it, or choose another port: VELGRIM_SERVER_PORT=8081 scripts/play.sh"
  fi
fi
reuse_rooms=no
if held="$(holder udp "$rooms_port")" && [ -n "$held" ]; then
  if grep -q '"velgrim-rooms"' <<<"$held"; then
    reuse_rooms=yes
  else
    fail "UDP port $rooms_port is taken by another program, not a velgrim-rooms:
      $held
      free it, or choose another port: VELGRIM_ROOMS_PORT=5056 scripts/play.sh"
  fi
fi

bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"

started=()
stop_started() {
  for pid in "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do
    # The room service drains on the first signal; with nobody racing that is at once, else a
    # second signal ends it.
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_started EXIT

log="${XDG_STATE_HOME:-$HOME/.local/state}/velgrim"
mkdir -p "$(dirname "$log")"
mkdir -p -m 0700 "$log"

if [ "$reuse_server" = yes ]; then
  say "a velgrim-server already answers on 127.0.0.1:$server_port; using it"
else
  ./build/dev/server/velgrim-server --listen "127.0.0.1:$server_port" >>"$log/server.log" 2>&1 &
  started+=($!)
  for _ in $(seq 50); do
    our_server_answers "$server_port" && break
    kill -0 "${started[-1]}" 2>/dev/null || fail "the score server did not start, see $log/server.log"
    sleep 0.1
  done
  our_server_answers "$server_port" || fail "the score server does not answer on 127.0.0.1:$server_port, see $log/server.log"
  say "score server on 127.0.0.1:$server_port (log: $log/server.log)"
fi

rooms="./build/dev/rooms/velgrim-rooms"
if [ "$reuse_rooms" = yes ]; then
  say "a velgrim-rooms already listens on 127.0.0.1:$rooms_port; using it"
elif [ ! -x "$rooms" ]; then
  say "velgrim-rooms is not built here, so the online race finds no opponent; everything else plays"
else
  before=$(stat -c %s "$log/rooms.log" 2>/dev/null || echo 0)
  "$rooms" --listen "127.0.0.1:$rooms_port" >>"$log/rooms.log" 2>&1 &
  started+=($!)
  for _ in $(seq 50); do
    # It says so once it listens; only what this start wrote counts.
    tail -c "+$((before + 1))" "$log/rooms.log" | grep -q "listening on" && break
    kill -0 "${started[-1]}" 2>/dev/null || fail "the room service did not start, see $log/rooms.log"
    sleep 0.1
  done
  say "room service on 127.0.0.1:$rooms_port (log: $log/rooms.log)"
fi

./build/dev/game/velgrim --score-server "http://127.0.0.1:$server_port/" --rooms "127.0.0.1:$rooms_port" "$@"
