#!/usr/bin/env bash
# Load run of orvane-server on loopback with a million stored players, run by hand:
#   bench/server_load.sh [BUILD_DIR] [SECONDS]
# Reports requests per second and 99th percentile latency for leaderboard fetches and for
# submits, then holds many trickling connections open while timing normal fetches.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build}
seconds=${2:-10}
players=${ORVANE_LOAD_PLAYERS:-1000000}
threads=${ORVANE_LOAD_THREADS:-}
slow_clients=${ORVANE_LOAD_SLOW:-2000}
work=${ORVANE_LOAD_DIR:-${TMPDIR:-/tmp}/orvane-server-load}
bin=$build/bin

command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
mkdir -p "$work"
if [ ! -f "$work/players-$players.sqlite" ]; then
  echo "seeding $players players (once) ..."
  rm -f "$work"/players-*.sqlite* "$work"/*.jsonl
  "$bin/orvane-seed" --db "$work/players-$players.sqlite" --players "$players" \
    --submits "$work/submits.jsonl" --submit-count 200000 --fetches "$work/fetches.jsonl"
fi
# Every client of this run comes from one loopback address, so the per-address limits are
# raised for it; the attack phase at the end runs with the built-in ones.
cat >"$work/load-settings.json" <<'JSON'
{"submits_per_address": 1000000, "tickets_per_address": 1000000, "new_identities_per_address": 1000000,
 "submits_per_identity": 100000, "max_connections": 16384, "max_connections_per_address": 16384}
JSON

server=
start_server() { # settings-file-or-empty
  # Each run starts from the seeded copy so the submit figures do not depend on earlier runs.
  cp "$work/players-$players.sqlite" "$work/run.sqlite"
  rm -f "$work/run.sqlite-wal" "$work/run.sqlite-shm"
  "$bin/orvane-server" --listen 127.0.0.1 --port 0 --db "$work/run.sqlite" ${threads:+--threads "$threads"} \
    ${1:+--settings "$1"} --access-log "$work/access.log" --log-level warn >"$work/server.out" 2>"$work/server.err" &
  server=$!
  port=
  for _ in $(seq 300); do
    port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "server did not start:"; cat "$work/server.err"; exit 1; }
}
stop_server() {
  kill -TERM "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop_server EXIT
rm -f "$work/access.log"
start_server "$work/load-settings.json"
url=http://127.0.0.1:$port/api

summary() {
  awk '/Requests\/sec/ {rps=$2} / 99%/ {p99=$2} /Non-2xx/ {errors+=$NF}
       /Socket errors/ {gsub(",", ""); errors+=$4+$6+$8+$10}
       END {printf "%s req/s, p99 %s, errors %d\n", rps, p99, errors}'
}

echo "== leaderboard fetches (${seconds}s, 4 threads, 64 connections)"
wrk -t4 -c64 -d"${seconds}s" --latency -s "$src/bench/wrk/bodies.lua" "$url/leaderboard" -- "$work/fetches.jsonl" \
  | tee "$work/fetch.txt" | summary

echo "== submits (${seconds}s, 4 threads, 32 connections)"
wrk -t4 -c32 -d"${seconds}s" --latency -s "$src/bench/wrk/bodies.lua" "$url/leaderboard/submit" -- "$work/submits.jsonl" \
  | tee "$work/submit.txt" | summary

echo "== $slow_clients trickling connections, normal fetches timed meanwhile"
python3 - "$port" "$slow_clients" "$url/leaderboard" <<'PY'
import socket, sys, time, json, urllib.request
port, count, url = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
request = b"POST /api/leaderboard HTTP/1.1\r\nHost: x\r\nContent-type: application/json\r\nContent-Length: 2\r\n\r\n{}"
slow = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    slow.append(s)
times, worst, dropped = [], 0.0, 0
end = time.time() + 12
at = 0
while time.time() < end:
    for s in slow:
        try:
            s.send(request[at:at + 1])
        except OSError:
            pass
    at = (at + 1) % len(request)
    started = time.time()
    body = urllib.request.urlopen(urllib.request.Request(url, data=b"{}", headers={"Content-type": "application/json"}), timeout=5).read()
    json.loads(body)
    times.append((time.time() - started) * 1000)
    time.sleep(0.5)
for s in slow:
    try:
        if s.recv(1) == b"":
            dropped += 1
    except BlockingIOError:
        pass
    except OSError:
        dropped += 1
    s.close()
times.sort()
print("%d fetches during the trickle: median %.1f ms, worst %.1f ms; %d of %d slow connections dropped by their deadline"
      % (len(times), times[len(times) // 2], times[-1], dropped, count))
PY

stop_server
echo "== attacks from 127.0.0.2 (built-in limits), other players' fetches timed meanwhile (${seconds}s each)"
start_server ""
python3 "$src/bench/server_attacks.py" "$port" "$work/fetches.jsonl" "$seconds"
