#!/usr/bin/env bash
# Load benchmark of velgrim-server on loopback: 100,000 players in the database, then wrk
# measures score posts and country boards per second with their p99 latency, and the same wrk
# against a static file served by a throw-away nginx, as the yardstick.
#
#   bash bench/server/run.sh [--db sqlite|postgresql] [--duration SECONDS] [--threads N]
#
# Needs a built velgrim-server (cmake --build build/dev), wrk, nginx, sqlite3 (and for
# postgresql the server binaries under /usr/lib/postgresql/*/bin). Only 127.0.0.1 is used;
# every run is bounded by --duration.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BACKEND=sqlite
DURATION=10
THREADS=4
PLAYERS=100000
CONNECTIONS=64
WRK_THREADS=8
BIN="${VELGRIM_SERVER:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    --db) BACKEND="$2"; shift 2 ;;
    --duration) DURATION="$2"; shift 2 ;;
    --threads) THREADS="$2"; shift 2 ;;
    --binary) BIN="$2"; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$BACKEND" in sqlite|postgresql) ;; *) echo "run.sh: --db sqlite or postgresql" >&2; exit 2 ;; esac
if ! [[ "$DURATION" =~ ^[0-9]+$ ]] || [ "$DURATION" -lt 1 ] || [ "$DURATION" -gt 120 ]; then
  echo "run.sh: --duration wants 1 to 120 seconds" >&2; exit 2
fi
if [ -z "$BIN" ]; then
  for b in "$ROOT/build/dev/server/velgrim-server" "$ROOT/build/ci/server/velgrim-server"; do
    if [ -x "$b" ]; then BIN="$b"; break; fi
  done
fi
[ -n "$BIN" ] && [ -x "$BIN" ] || { echo "run.sh: no velgrim-server binary; build it first (cmake --preset dev && cmake --build build/dev -j6)" >&2; exit 1; }
for tool in wrk nginx sqlite3 sha256sum; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

WORK="$(mktemp -d /tmp/velgrim-bench-XXXXXX)"
chmod 755 "$WORK"
SERVER_PID=""
NGINX_PID=""
PG_BIN=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill -TERM "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill -QUIT "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  if [ -n "$PG_BIN" ] && [ -f "$WORK/pg/postmaster.pid" ]; then
    as_pg "$PG_BIN/pg_ctl" -D "$WORK/pg" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

free_port() {
  local p
  for p in $(shuf -i 20000-60000 -n 50); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  echo "run.sh: no free port found" >&2; exit 1
}

SECRET=0123456789abcdef0123456789abcdef
HASH=$(printf %s "$SECRET" | sha256sum | cut -c1-64)
COUNTRIES="DEFRUSGBITESJPKRBRRUCNINTRVNTHIDSAPLNLSE"  # 20 codes, two letters each

start_server() {  # $1: database address
  "$BIN" --listen 127.0.0.1:0 --db "$1" --threads "$THREADS" --rate-address 0 --quiet \
    >"$WORK/server.out" 2>"$WORK/server.err" &
  SERVER_PID=$!
  local i
  for i in $(seq 100); do
    if grep -q "listening on" "$WORK/server.out" 2>/dev/null; then break; fi
    kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/server.err" >&2; exit 1; }
    sleep 0.1
  done
  ADDRESS=$(awk '/listening on/ {print $NF}' "$WORK/server.out")
  [ -n "$ADDRESS" ] || { echo "run.sh: server did not start" >&2; cat "$WORK/server.err" >&2; exit 1; }
}

stop_server() {
  kill -TERM "$SERVER_PID"
  wait "$SERVER_PID" || { echo "run.sh: server exited with an error" >&2; exit 1; }
  SERVER_PID=""
}

# --- the database, with the players loaded straight into the server's own table -------------
LOAD_SQL="INSERT INTO vg_players (id_user, secret_hash, name, avatar, country, score, score_at,
                          win, lose, fail, race_at, created_at)
SELECT 'bench-' || i, '$HASH', 'Player' || i, 'Null', substr('$COUNTRIES', 1 + 2 * (i % 20), 2),
       (i * 7919) % 1000000, i, i % 7, i % 5, 0, i, 0 FROM"
if [ "$BACKEND" = sqlite ]; then
  DB="sqlite:$WORK/bench.db"
  start_server "$DB"; stop_server  # the server makes its schema
  t0=$(date +%s.%N)
  sqlite3 "$WORK/bench.db" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $PLAYERS - 1)
    $LOAD_SQL n;"
  COUNT=$(sqlite3 "$WORK/bench.db" "SELECT count(*) FROM vg_players")
else
  for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && PG_BIN="$d"; done
  [ -n "$PG_BIN" ] || { echo "run.sh: PostgreSQL server binaries not found" >&2; exit 1; }
  [ "$(id -u)" -ne 0 ] || chown postgres "$WORK"
  PG_PORT=$(free_port)
  as_pg "$PG_BIN/initdb" -D "$WORK/pg" -A trust -U postgres -E UTF8 --locale=C >/dev/null
  as_pg "$PG_BIN/pg_ctl" -D "$WORK/pg" -l "$WORK/pg.log" -w \
    -o "-p $PG_PORT -k $WORK -c listen_addresses=127.0.0.1 -c max_connections=100" start >/dev/null
  DB="postgresql://postgres@127.0.0.1:$PG_PORT/postgres"
  start_server "$DB"; stop_server
  t0=$(date +%s.%N)
  psql -q -h 127.0.0.1 -p "$PG_PORT" -U postgres -d postgres -c "$LOAD_SQL generate_series(0, $PLAYERS - 1) AS i;"
  psql -q -h 127.0.0.1 -p "$PG_PORT" -U postgres -d postgres -c "ANALYZE vg_players;"
  COUNT=$(psql -tA -h 127.0.0.1 -p "$PG_PORT" -U postgres -d postgres -c "SELECT count(*) FROM vg_players")
fi
t1=$(date +%s.%N)
awk -v n="$COUNT" -v b="$BACKEND" -v a="$t0" -v z="$t1" 'BEGIN { printf "loaded %s players into %s in %.1f s\n", n, b, z - a }'

start_server "$DB"
echo "velgrim-server $ADDRESS ($THREADS worker threads, 2 I/O threads)"

# --- wrk scripts -------------------------------------------------------------------------------
cat >"$WORK/common.lua" <<LUA
local countries = "$COUNTRIES"
local players = $PLAYERS
local nthreads = 0
function setup(thread) thread:set("tid", nthreads); nthreads = nthreads + 1 end
function init(args) n = 0 end
function country(i) local k = i % 20; return countries:sub(2 * k + 1, 2 * k + 2) end
function player() n = n + 1; return (n * 7919 + tid * 104729) % players end
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA
cat "$WORK/common.lua" - >"$WORK/post.lua" <<LUA
function request()
  local i = player()
  local body = "table=useVelgrim&idUser=bench-" .. i .. "&name=Player" .. i .. "&avatar=Null&score=" ..
               ((i * 7919 + n) % 1000000) .. "&country=" .. country(i) .. "&win=0&lose=0&fail=0&secret=$SECRET"
  return wrk.format(nil, "/PostScoreVG.php", nil, body)
end
LUA
cat "$WORK/common.lua" - >"$WORK/board.lua" <<LUA
function request()
  return wrk.format(nil, "/GetScoreCountryVG.php", nil, "table=useVelgrim&limit=30&country=" .. country(player()))
end
LUA
cat >"$WORK/check.lua" <<LUA
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
wrk.body = "table=useVelgrim&limit=30&country=DE"
LUA

# --- nginx with a static copy of a country board --------------------------------------------
mkdir -p "$WORK/www" "$WORK/nginx-tmp"
curl -s -X POST -d "table=useVelgrim&limit=30&country=DE" "http://$ADDRESS/GetScoreCountryVG.php" >"$WORK/www/board.txt"
[ "$(wc -l <"$WORK/www/board.txt")" -eq 30 ] || { echo "run.sh: unexpected board reply" >&2; head -3 "$WORK/www/board.txt" >&2; exit 1; }
chmod -R a+rX "$WORK/www"
NGINX_PORT=$(free_port)
cat >"$WORK/nginx.conf" <<NGINX
worker_processes $THREADS;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/nginx-tmp/body;
  proxy_temp_path $WORK/nginx-tmp/proxy;
  fastcgi_temp_path $WORK/nginx-tmp/fastcgi;
  uwsgi_temp_path $WORK/nginx-tmp/uwsgi;
  scgi_temp_path $WORK/nginx-tmp/scgi;
  keepalive_requests 1000000;
  sendfile on;
  default_type text/plain;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WORK/www;
  }
}
NGINX
nginx -p "$WORK" -c "$WORK/nginx.conf" -e "$WORK/nginx-error.log" -g "daemon off;" &
NGINX_PID=$!
for i in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$NGINX_PORT") 2>/dev/null && break
  kill -0 "$NGINX_PID" 2>/dev/null || { cat "$WORK/nginx-error.log" >&2; exit 1; }
  sleep 0.1
done

# --- measurements --------------------------------------------------------------------------------
run_wrk() {  # $1 name, then wrk arguments; prints "rps p99_ms errors"
  local name="$1"; shift
  wrk -t"$WRK_THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --timeout 5s --latency "$@" >"$WORK/$name.txt" 2>&1
  awk '
    /Requests\/sec:/ { rps = $2 }
    $1 == "99%" { v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
                  ms = (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : (u == "m") ? v * 60000 : v }
    /Non-2xx or 3xx responses:/ { bad = $5 }
    /Socket errors:/ { err = 1 }
    END { printf "%.0f %.2f %d\n", rps, ms, bad + err }' "$WORK/$name.txt"
}

read -r POST_RPS POST_P99 POST_BAD < <(run_wrk posts -s "$WORK/post.lua" "http://$ADDRESS")
read -r BOARD_RPS BOARD_P99 BOARD_BAD < <(run_wrk boards -s "$WORK/board.lua" "http://$ADDRESS")
read -r NGINX_RPS NGINX_P99 NGINX_BAD < <(run_wrk nginx "http://127.0.0.1:$NGINX_PORT/board.txt")

# Every post must have been accepted and every player still be there.
if [ "$BACKEND" = sqlite ]; then
  stop_server
  AFTER=$(sqlite3 "$WORK/bench.db" "SELECT count(*) FROM vg_players")
else
  AFTER=$(psql -tA -h 127.0.0.1 -p "$PG_PORT" -U postgres -d postgres -c "SELECT count(*) FROM vg_players")
fi

echo
printf '%-34s %12s %10s %8s\n' "wrk -t$WRK_THREADS -c$CONNECTIONS -d${DURATION}s" "requests/s" "p99 ms" "errors"
printf '%-34s %12s %10s %8s\n' "score posts (PostScoreVG.php)" "$POST_RPS" "$POST_P99" "$POST_BAD"
printf '%-34s %12s %10s %8s\n' "country boards (30 rows)" "$BOARD_RPS" "$BOARD_P99" "$BOARD_BAD"
printf '%-34s %12s %10s %8s\n' "nginx static file, same bytes" "$NGINX_RPS" "$NGINX_P99" "$NGINX_BAD"
awk -v p="$POST_RPS" -v b="$BOARD_RPS" -v n="$NGINX_RPS" 'BEGIN {
  printf "ratio to nginx: posts %.2f, boards %.2f\n", p / n, b / n }'
echo "players after the run: $AFTER (expected $PLAYERS)"
if [ "$POST_BAD" != 0 ] || [ "$BOARD_BAD" != 0 ] || [ "$AFTER" != "$PLAYERS" ]; then
  echo "run.sh: some requests failed (see wrk output above)" >&2
  cat "$WORK/posts.txt" "$WORK/boards.txt" >&2
  exit 1
fi
