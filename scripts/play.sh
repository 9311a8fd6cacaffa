#!/usr/bin/env bash
# Installs what is missing, builds, starts the local score server on its embedded
# SQLite store (in the user's data folder), plays, and stops the server afterwards.
# Extra arguments go to the game (for example --autoplay).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"

server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

if curl -fs -m 1 http://127.0.0.1:8080/ready >/dev/null 2>&1; then
  echo "play: a score server already answers on 127.0.0.1:8080; using it"
else
  log="${XDG_STATE_HOME:-$HOME/.local/state}/velgrim"
  mkdir -p "$log"
  ./build/dev/server/velgrim-server --listen 127.0.0.1:8080 >>"$log/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do
    curl -fs -m 1 http://127.0.0.1:8080/ready >/dev/null 2>&1 && break
    kill -0 "$server_pid" 2>/dev/null || { echo "play: the score server did not start, see $log/server.log"; exit 1; }
    sleep 0.1
  done
fi

./build/dev/game/velgrim --score-server http://127.0.0.1:8080/ "$@"
