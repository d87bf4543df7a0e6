#!/usr/bin/env bash
# Load run of two orvane-server instances sharing one PostgreSQL database with a million players,
# run by hand on loopback:
#   bench/server_load_pg.sh [BUILD_DIR] [SECONDS]
# Starts a throwaway PostgreSQL cluster (as the user nobody when run as root), seeds it, starts
# two servers on it and runs wrk against both at once: leaderboard fetches, then submits.
# Reports each instance's requests per second and 99th percentile latency.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
seconds=${2:-10}
players=${ORVANE_LOAD_PLAYERS:-1000000}
threads=${ORVANE_LOAD_THREADS:-4}
bin=$build/bin
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
[ -x "$pgbin/initdb" ] || { echo "PostgreSQL is not installed (scripts/setup installs it)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-pg-load.XXXXXX")
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
[ "$(id -u)" -eq 0 ] && chown nobody "$work"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
servers=()
cleanup() {
  for s in "${servers[@]}"; do kill -TERM "$s" 2>/dev/null || true; wait "$s" 2>/dev/null || true; done
  as_owner "$pgbin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

as_owner "$pgbin/initdb" -D "$work/data" -A trust -U orvane -E UTF8 --no-instructions >/dev/null
as_owner "$pgbin/pg_ctl" -D "$work/data" -l "$work/pg.log" -w \
  -o "-p $port -k $work -c listen_addresses=127.0.0.1 -c max_connections=200 -c shared_buffers=256MB" start >/dev/null
"$pgbin/psql" -q -h 127.0.0.1 -p "$port" -U orvane -d postgres -c 'CREATE DATABASE board'
url="postgresql://orvane@127.0.0.1:$port/board"

echo "seeding $players players ..."
"$bin/orvane-seed" --db "$url" --players "$players" --submits "$work/submits.jsonl" --submit-count 200000 \
  --fetches "$work/fetches.jsonl"

cat >"$work/settings.json" <<'JSON'
{"submits_per_address": 1000000, "tickets_per_address": 1000000, "new_identities_per_address": 1000000,
 "submits_per_identity": 100000, "max_connections": 16384, "max_connections_per_address": 16384}
JSON
ports=()
for i in 1 2; do
  "$bin/orvane-server" --listen 127.0.0.1 --port 0 --db "$url" --threads "$threads" --settings "$work/settings.json" \
    --log-level warn >"$work/server$i.out" 2>"$work/server$i.err" &
  servers+=($!)
done
for i in 1 2; do
  p=
  for _ in $(seq 600); do
    p=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server$i.out")
    [ -n "$p" ] && break
    sleep 0.1
  done
  [ -n "$p" ] || { echo "server $i did not start:"; cat "$work/server$i.err"; exit 1; }
  ports+=("$p")
done

summary() {
  awk '/Requests\/sec/ {rps=$2} / 99%/ {p99=$2} /Non-2xx/ {errors+=$NF}
       /Socket errors/ {gsub(",", ""); errors+=$4+$6+$8+$10}
       END {printf "%s req/s, p99 %s, errors %d\n", rps, p99, errors}'
}
both() { # path bodies connections
  local runs=()
  for i in 0 1; do
    wrk -t2 -c"$3" -d"${seconds}s" --latency -s "$src/bench/wrk/bodies.lua" "http://127.0.0.1:${ports[$i]}/api/$1" \
      -- "$2" >"$work/wrk$i.txt" &
    runs+=($!)
  done
  wait "${runs[@]}"
  for i in 0 1; do printf '  instance %d: ' $((i + 1)); summary <"$work/wrk$i.txt"; done
}
echo "== leaderboard fetches on both instances (${seconds}s, 2 x 2 threads, 2 x 32 connections)"
both leaderboard "$work/fetches.jsonl" 32
echo "== submits on both instances (${seconds}s, 2 x 2 threads, 2 x 32 connections)"
both leaderboard/submit "$work/submits.jsonl" 32
