#!/usr/bin/env bash
# Browser tests of the web game: starts orvane-server on a free port of 127.0.0.1 with a
# throwaway database and the web root, runs the tests in headless chromium within a time bound,
# and stops the server.
#   tests/web/run.sh [--build DIR] [--site DIR] [--out DIR] [TEST.test.mjs ...]
# Defaults: build/ (for orvane-server and the native game), build-web/site/, game.test.mjs.
# --out keeps the pictures and the figures (report.json); ORVANE_WEB_TEST_SECONDS bounds the run
# (default 600); ORVANE_CHROMIUM names the browser (default /usr/bin/chromium). Options of
# `node --test` pass through (--test-name-pattern=title).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

build=$root/build
site=$root/build-web/site
out=
tests=()
node_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --site) site=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    --test-*) node_args+=("$1"); shift ;;
    *) tests+=("$1"); shift ;;
  esac
done
[ ${#tests[@]} -gt 0 ] || tests=("$here/game.test.mjs")

fail() { echo "web tests: $*" >&2; exit 1; }

node_major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null) ||
  fail "node is not installed (scripts/setup installs it)"
[ "$node_major" -ge 20 ] || fail "Node 20 or newer is needed, this is $(node --version)"
chromium=${ORVANE_CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || fail "no browser at $chromium (scripts/setup installs chromium)"
server=$build/bin/orvane-server
[ -x "$server" ] || fail "orvane-server is not built at $server"
[ -f "$site/index.html" ] || fail "no web build at $site (scripts/build-web makes it)"

# playwright-core from the lock file; the npm cache serves it when the machine is offline.
if [ ! -f "$here/node_modules/.package-lock.json" ] ||
   [ "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]; then
  (cd "$here" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error) ||
    fail "npm ci could not install playwright-core (no network and nothing in the npm cache?)"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/orvane-web-tests.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

seconds=${ORVANE_WEB_TEST_SECONDS:-600}
# The server outlives no run: its own bound is a little longer than the tests'.
timeout $((seconds + 30)) "$server" --listen 127.0.0.1 --port 0 --db "$tmp/server.sqlite" \
  --web-root "$site" --config "$root/assets/config/default_configuration.json" \
  --access-log "$tmp/access.log" >"$tmp/server.out" 2>"$tmp/server.err" &
server_pid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$tmp/server.out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || fail "orvane-server did not start: $(tail -5 "$tmp/server.err")"

[ -n "$out" ] && mkdir -p "$out"
export ORVANE_WEB_URL=http://127.0.0.1:$port/
export ORVANE_WEB_SITE=$site
export ORVANE_WEB_OUT=${out:-$tmp/out}
export ORVANE_BUILD_DIR=$build
export ORVANE_CHROMIUM=$chromium
export ORVANE_WEB_TMP=$tmp
mkdir -p "$ORVANE_WEB_OUT"
echo "web tests: $ORVANE_WEB_URL serving $site"
status=0
timeout -k 10 "$seconds" node --test --test-concurrency=1 --test-reporter=tap ${node_args[@]+"${node_args[@]}"} "${tests[@]}" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "web tests: stopped after ${seconds}s (ORVANE_WEB_TEST_SECONDS)" >&2
fi
if [ "$status" -ne 0 ]; then
  echo "web tests: FAILED (exit $status); the server's last words:" >&2
  tail -5 "$tmp/server.err" >&2
  echo "web tests: last requests:" >&2
  tail -15 "$tmp/access.log" >&2
fi
exit "$status"
