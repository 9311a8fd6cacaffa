#!/usr/bin/env bash
# Load benchmark of velgrim-server on loopback, side by side with nginx serving the same bytes as
# a static file. The server (with its PostgreSQL cluster) and nginx share the same cores, wrk
# runs on others, and every figure is the median of several rounds, each on a fresh database.
#
#   bash bench/server/run.sh [--db sqlite|postgresql|both] [--rounds N] [--duration SECONDS]
#                            [--players N] [--big-players N] [--server-cpus LIST] [--wrk-cpus LIST]
#                            [--pg-synchronous-commit on|off] [--flood N] [--binary PATH]
#
# Rows: score posts (every post raises its player's best score, so each is a write), and country
# boards (30 rows, 20 countries in turn) with --players and with --big-players in the table.
# Each round measures nginx right after the server, so the ratio compares like with like even
# when the machine's load changes between rounds. PostgreSQL runs with its default settings, so
# a post is on disk before its "Done"; --pg-synchronous-commit off shows what the server does
# when the disk's flush is not waited for (not durable). Last, an idle flood of --flood
# connections from 127.0.0.1 while 127.0.0.2 asks /ready (velgrim_idle_flood; 0 skips it).
#
# Needs a built velgrim-server, wrk, nginx, sqlite3, taskset (and for postgresql the server
# binaries under /usr/lib/postgresql/*/bin; as root the cluster runs as the postgres user). Only
# 127.0.0.1 is used.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BACKENDS="sqlite postgresql"
ROUNDS=5
DURATION=10
PLAYERS=100000
BIG_PLAYERS=1000000
SERVER_CPUS=2,3
WRK_CPUS=4-7
CONNECTIONS=64
PG_SYNC=on
FLOOD=10100
BIN="${VELGRIM_SERVER:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    --db) case "$2" in both) BACKENDS="sqlite postgresql" ;; sqlite|postgresql) BACKENDS="$2" ;;
            *) echo "run.sh: --db sqlite, postgresql or both" >&2; exit 2 ;; esac; shift 2 ;;
    --rounds) ROUNDS="$2"; shift 2 ;;
    --duration) DURATION="$2"; shift 2 ;;
    --players) PLAYERS="$2"; shift 2 ;;
    --big-players) BIG_PLAYERS="$2"; shift 2 ;;
    --server-cpus) SERVER_CPUS="$2"; shift 2 ;;
    --wrk-cpus) WRK_CPUS="$2"; shift 2 ;;
    --pg-synchronous-commit) case "$2" in on|off) PG_SYNC="$2" ;; *) echo "run.sh: --pg-synchronous-commit on or off" >&2; exit 2 ;; esac; shift 2 ;;
    --flood) FLOOD="$2"; shift 2 ;;
    --binary) BIN="$2"; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
number() { [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -ge "$3" ] && [ "$2" -le "$4" ] || { echo "run.sh: $1 wants $3 to $4" >&2; exit 2; }; }
number --rounds "$ROUNDS" 1 99
number --duration "$DURATION" 1 120
number --players "$PLAYERS" 100 10000000
number --big-players "$BIG_PLAYERS" 0 10000000
number --flood "$FLOOD" 0 100000
if [ -z "$BIN" ]; then
  for b in "$ROOT/build/dev/server/velgrim-server" "$ROOT/build/ci/server/velgrim-server"; do
    if [ -x "$b" ]; then BIN="$b"; break; fi
  done
fi
[ -n "$BIN" ] && [ -x "$BIN" ] || { echo "run.sh: no velgrim-server binary; build it first (cmake --preset dev && cmake --build --preset dev -j4)" >&2; exit 1; }
for tool in wrk nginx sqlite3 sha256sum taskset curl; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
WRK_THREADS=$(taskset -c "$WRK_CPUS" nproc)

WORK="$(mktemp -d /tmp/velgrim-bench-XXXXXX)"
chmod 755 "$WORK"
SERVER_PID=""
NGINX_PID=""
PG_BIN=""
PG_UP=""
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
cleanup() {
  [ -n "$SERVER_PID" ] && kill -TERM "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill -QUIT "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  if [ -n "$PG_UP" ]; then as_pg "$PG_BIN/pg_ctl" -D "$WORK/pg" -m immediate -w stop >/dev/null 2>&1 || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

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
  : >"$WORK/server.out"
  taskset -c "$SERVER_CPUS" "$BIN" --listen 127.0.0.1:0 --db "$1" --rate-address 0 --quiet \
    >"$WORK/server.out" 2>"$WORK/server.err" &
  SERVER_PID=$!
  local i
  for i in $(seq 300); do
    if grep -q "listening on" "$WORK/server.out" 2>/dev/null; then break; fi
    kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/server.err" >&2; exit 1; }
    sleep 0.1
  done
  ADDRESS=$(awk '/listening on/ {print $NF}' "$WORK/server.out")
  [ -n "$ADDRESS" ] || { echo "run.sh: server did not start" >&2; cat "$WORK/server.err" >&2; exit 1; }
}

stop_server() {
  kill -TERM "$SERVER_PID"
  wait "$SERVER_PID" || { echo "run.sh: server exited with an error" >&2; cat "$WORK/server.err" >&2; exit 1; }
  SERVER_PID=""
}

# --- databases: the server makes its schema, then the players go straight into its table ------
# i runs to millions: the arithmetic is 64-bit in both databases.
load_sql() {  # $1: row source
  echo "INSERT INTO vg_players (id_user, secret_hash, name, avatar, country, score, score_at,
                          win, lose, fail, race_at, created_at)
SELECT 'bench-' || i, '$HASH', 'Player' || i, 'Null', substr('$COUNTRIES', CAST(1 + 2 * (i % 20) AS INTEGER), 2),
       (i * 7919) % 1000000, i, i % 7, i % 5, 0, i, 0 FROM $1;"
}

PG_PORT=""
psql_do() { PGOPTIONS="-c client_min_messages=warning" psql -q -X -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_PORT" -U postgres "$@"; }

fresh_database() {  # $1 backend, $2 players, $3 name; sets DB and COUNT
  if [ "$1" = sqlite ]; then
    rm -f "$WORK/$3.db" "$WORK/$3.db-wal" "$WORK/$3.db-shm"
    DB="sqlite:$WORK/$3.db"
    start_server "$DB"; stop_server
    sqlite3 "$WORK/$3.db" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $2 - 1)
      $(load_sql n)"
    COUNT=$(sqlite3 "$WORK/$3.db" "SELECT count(*) FROM vg_players")
  else
    psql_do -d postgres -c "DROP DATABASE IF EXISTS $3" -c "CREATE DATABASE $3"
    DB="postgresql://postgres@127.0.0.1:$PG_PORT/$3"
    start_server "$DB"; stop_server
    psql_do -d "$3" -c "$(load_sql "generate_series(0::bigint, $2 - 1) AS i")" -c "VACUUM ANALYZE vg_players" -c "CHECKPOINT"
    COUNT=$(psql_do -tA -d "$3" -c "SELECT count(*) FROM vg_players")
  fi
  [ "$COUNT" = "$2" ] || { echo "run.sh: loaded $COUNT players, wanted $2" >&2; exit 1; }
  sync  # the load's writes reach the disk now, not while something is measured
}

players_now() {  # $1 backend, $2 name
  if [ "$1" = sqlite ]; then sqlite3 "$WORK/$2.db" "SELECT count(*) FROM vg_players"
  else psql_do -tA -d "$2" -c "SELECT count(*) FROM vg_players"; fi
}

# --- wrk scripts ---------------------------------------------------------------------------------
write_scripts() {  # $1 players
  cat >"$WORK/common.lua" <<LUA
local countries = "$COUNTRIES"
local players = $1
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
}

run_wrk() {  # $1 name, then wrk arguments; prints "rps p99_ms errors"
  local name="$1"; shift
  taskset -c "$WRK_CPUS" wrk -t"$WRK_THREADS" -c"$CONNECTIONS" -d"${DURATION}s" --timeout 5s --latency "$@" \
    >"$WORK/$name.txt" 2>&1
  awk '
    /Requests\/sec:/ { rps = $2 }
    $1 == "99%" { v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
                  ms = (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : (u == "m") ? v * 60000 : v }
    /Non-2xx or 3xx responses:/ { bad = $5 }
    /Socket errors:/ { err = 1 }
    END { printf "%.0f %.2f %d\n", rps, ms, bad + err }' "$WORK/$name.txt"
}

# --- nginx with a static copy of a country board, on the server's cores -----------------------
NGINX_PORT=$(free_port)
mkdir -p "$WORK/www" "$WORK/nginx-tmp"
cat >"$WORK/nginx.conf" <<NGINX
worker_processes $(taskset -c "$SERVER_CPUS" nproc);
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
start_nginx() {
  curl -s -X POST -d "table=useVelgrim&limit=30&country=DE" "http://$ADDRESS/GetScoreCountryVG.php" >"$WORK/www/board.txt"
  [ "$(wc -l <"$WORK/www/board.txt")" -eq 30 ] || { echo "run.sh: unexpected board reply" >&2; head -3 "$WORK/www/board.txt" >&2; exit 1; }
  chmod -R a+rX "$WORK/www"
  [ -n "$NGINX_PID" ] && return
  taskset -c "$SERVER_CPUS" nginx -p "$WORK" -c "$WORK/nginx.conf" -e "$WORK/nginx-error.log" -g "daemon off;" &
  NGINX_PID=$!
  local i
  for i in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$NGINX_PORT") 2>/dev/null && return
    kill -0 "$NGINX_PID" 2>/dev/null || { cat "$WORK/nginx-error.log" >&2; exit 1; }
    sleep 0.1
  done
}

# --- the rounds ------------------------------------------------------------------------------------
: >"$WORK/results"
record() {  # row rps p99 nginx_rps nginx_p99 errors
  echo "$1 $2 $3 $4 $5" >>"$WORK/results"
  if [ "$6" != 0 ]; then
    echo "run.sh: $1: $5 requests failed" >&2
    cat "$WORK"/*.txt >&2
    exit 1
  fi
}

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
for backend in $BACKENDS; do
  if [ "$backend" = postgresql ] && [ -z "$PG_UP" ]; then
    for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && PG_BIN="$d"; done
    [ -n "$PG_BIN" ] || { echo "run.sh: PostgreSQL server binaries not found" >&2; exit 1; }
    [ "$(id -u)" -ne 0 ] || chown postgres "$WORK"
    as_pg "$PG_BIN/initdb" -D "$WORK/pg" -A trust -U postgres -E UTF8 --locale=C >/dev/null
    # On the server's cores too: the database's work is part of what a post costs. A port that
    # was free a moment ago may be taken by the time the cluster binds it: try a few.
    for attempt in 1 2 3; do
      PG_PORT=$(free_port)
      if as_pg taskset -c "$SERVER_CPUS" "$PG_BIN/pg_ctl" -D "$WORK/pg" -l "$WORK/pg.log" -w \
           -o "-p $PG_PORT -k $WORK -c listen_addresses=127.0.0.1 -c max_connections=100 -c synchronous_commit=$PG_SYNC" \
           start >/dev/null; then
        break
      fi
      [ "$attempt" -lt 3 ] || { echo "run.sh: PostgreSQL did not start:" >&2; tail -5 "$WORK/pg.log" >&2; exit 1; }
    done
    PG_UP=1
  fi
  for round in $(seq "$ROUNDS"); do
    write_scripts "$PLAYERS"
    fresh_database "$backend" "$PLAYERS" "bench_r$round"
    start_server "$DB"
    read -r POST_RPS POST_P99 POST_BAD < <(run_wrk posts -s "$WORK/post.lua" "http://$ADDRESS")
    read -r BOARD_RPS BOARD_P99 BOARD_BAD < <(run_wrk boards -s "$WORK/board.lua" "http://$ADDRESS")
    start_nginx
    read -r NGINX_RPS NGINX_P99 NGINX_BAD < <(run_wrk nginx "http://127.0.0.1:$NGINX_PORT/board.txt")
    stop_server
    AFTER=$(players_now "$backend" "bench_r$round")
    [ "$AFTER" = "$PLAYERS" ] || { echo "run.sh: $AFTER players after the posts, expected $PLAYERS" >&2; exit 1; }
    record "posts-$backend" "$POST_RPS" "$POST_P99" "$NGINX_RPS" "$NGINX_P99" "$POST_BAD"
    record "boards-$backend-small" "$BOARD_RPS" "$BOARD_P99" "$NGINX_RPS" "$NGINX_P99" "$((BOARD_BAD + NGINX_BAD))"
    printf 'round %d %-10s posts %7s/s p99 %6s ms | boards %7s/s p99 %6s ms | nginx %7s/s p99 %6s ms | load %s\n' \
      "$round" "$backend" "$POST_RPS" "$POST_P99" "$BOARD_RPS" "$BOARD_P99" "$NGINX_RPS" "$NGINX_P99" \
      "$(cut -d' ' -f1 /proc/loadavg)"
    if [ "$BIG_PLAYERS" -gt 0 ]; then
      write_scripts "$BIG_PLAYERS"
      fresh_database "$backend" "$BIG_PLAYERS" "bench_big_r$round"
      start_server "$DB"
      read -r BOARD_RPS BOARD_P99 BOARD_BAD < <(run_wrk boards-big -s "$WORK/board.lua" "http://$ADDRESS")
      start_nginx
      read -r NGINX_RPS NGINX_P99 NGINX_BAD < <(run_wrk nginx-big "http://127.0.0.1:$NGINX_PORT/board.txt")
      stop_server
      record "boards-$backend-big" "$BOARD_RPS" "$BOARD_P99" "$NGINX_RPS" "$NGINX_P99" "$((BOARD_BAD + NGINX_BAD))"
      printf 'round %d %-10s boards with %d players %7s/s p99 %6s ms | nginx %7s/s p99 %6s ms\n' \
        "$round" "$backend" "$BIG_PLAYERS" "$BOARD_RPS" "$BOARD_P99" "$NGINX_RPS" "$NGINX_P99"
      if [ "$backend" = sqlite ]; then rm -f "$WORK/bench_big_r$round".db*; fi
    fi
    if [ "$backend" = sqlite ]; then rm -f "$WORK/bench_r$round".db*; fi
  done
done
LOAD_AFTER=$(cut -d' ' -f1-3 /proc/loadavg)

# --- the table: medians of the rounds -----------------------------------------------------------
echo
echo "velgrim-server and nginx on cores $SERVER_CPUS, wrk -t$WRK_THREADS -c$CONNECTIONS -d${DURATION}s on cores $WRK_CPUS;"
echo "medians of $ROUNDS rounds, each on a fresh database; load average $LOAD_BEFORE before, $LOAD_AFTER after"
echo
awk -v players="$PLAYERS" -v big="$BIG_PLAYERS" '
  function median(list, n,   a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function thousands(x,   s, r) {
    s = sprintf("%.0f", x); r = ""
    while (length(s) > 3) { r = "," substr(s, length(s) - 2) r; s = substr(s, 1, length(s) - 3) }
    return s r
  }
  { rows[$1] = 1; rps[$1] = rps[$1] " " $2; p99[$1] = p99[$1] " " $3; ngx[$1] = ngx[$1] " " $4; ngxp99[$1] = ngxp99[$1] " " $5
    ratio[$1] = ratio[$1] " " ($2 / $4) }
  END {
    name["posts-sqlite"] = "score posts, SQLite (" thousands(players) " players)"
    name["posts-postgresql"] = "score posts, PostgreSQL (" thousands(players) " players)"
    name["boards-sqlite-small"] = "country boards top 30, SQLite, " thousands(players) " players"
    name["boards-sqlite-big"] = "country boards top 30, SQLite, " thousands(big) " players"
    name["boards-postgresql-small"] = "country boards top 30, PostgreSQL, " thousands(players) " players"
    name["boards-postgresql-big"] = "country boards top 30, PostgreSQL, " thousands(big) " players"
    goalRatio["posts-sqlite"] = 0.33; goalP99["posts-sqlite"] = 5
    goalRatio["posts-postgresql"] = 0.25; goalP99["posts-postgresql"] = 8
    order = "posts-sqlite posts-postgresql boards-sqlite-small boards-sqlite-big boards-postgresql-small boards-postgresql-big"
    n = split(order, keys, " ")
    printf "| %-50s | %9s | %7s | %11s | %9s | %5s | %-22s | %-7s |\n", "figure", "req/s", "p99 ms", "nginx req/s", "nginx p99", "ratio", "goal", ""
    printf "|%s|%s|%s|%s|%s|%s|%s|%s|\n", "---", "---:", "---:", "---:", "---:", "---:", "---", "---"
    for (k = 1; k <= n; k++) {
      key = keys[k]
      if (!(key in rows)) continue
      gr = (key in goalRatio) ? goalRatio[key] : 0.8
      gp = (key in goalP99) ? goalP99[key] : 2
      r = median(ratio[key]); p = median(p99[key])
      printf "| %-50s | %9s | %7.2f | %11s | %9.2f | %5.2f | %-22s | %-7s |\n", name[key], thousands(median(rps[key])), p,
             thousands(median(ngx[key])), median(ngxp99[key]), r, sprintf(">= %.2f, p99 <= %d ms", gr, gp),
             (r >= gr && p <= gp) ? "met" : "not met"
    }
  }' "$WORK/results"

# --- the idle flood ---------------------------------------------------------------------------------
if [ "$FLOOD" -gt 0 ]; then
  FLOODER=""
  for f in "$(dirname "$BIN")/../bench/velgrim_idle_flood" "$ROOT/build/dev/bench/velgrim_idle_flood"; do
    if [ -x "$f" ]; then FLOODER="$f"; break; fi
  done
  if [ -z "$FLOODER" ]; then
    echo "run.sh: velgrim_idle_flood not built; no flood figure" >&2
  else
    rm -f "$WORK/flood.db"*
    start_server "sqlite:$WORK/flood.db"
    echo
    echo "idle flood against the default caps ($FLOOD connections from 127.0.0.1, /ready from 127.0.0.2):"
    taskset -c "$WRK_CPUS" "$FLOODER" --port "${ADDRESS##*:}" --flood "$FLOOD" || echo "run.sh: /ready went unanswered during the flood" >&2
    stop_server
  fi
fi
