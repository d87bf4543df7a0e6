#!/usr/bin/env bash
# However the game ends, the analytics log closes what it opened: a run's timed event and the
# session. Headless: a signal in the middle of a run, and Quit on the title's question.
set -u
build="$2"
game="$build/bin/orvane"
[ -x "$game" ] || { echo "FAIL: $game is not built"; exit 1; }
tmp=$(mktemp -d)
gpid=""
cleanup() {
  [ -n "$gpid" ] && kill "$gpid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# No backend: the game runs without one.
export ORVANE_API_URL=http://127.0.0.1:9/api/
# The readable log of the events; nothing is sent anywhere.
export ORVANE_ANALYTICS_FILE=true ORVANE_ANALYTICS_SEND=false

last_types() { python3 -c '
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
print(" ".join(l["type"] + (":" + l["name"] if l.get("name") == "play_duration" else "") for l in lines[-3:]))
' "$1"; }

for sig in TERM INT; do
  data="$tmp/data-$sig"
  # Play on the title (1136 x 640: its button near 590,570), then the run goes on until the signal.
  printf '150 down 590 570\n151 up 590 570\n' >"$tmp/play.input"
  timeout 120 "$game" --headless --frames 200000 --size 1136x640 --data-dir "$data" --input "$tmp/play.input" \
    >"$tmp/game-$sig.log" 2>&1 &
  gpid=$!
  for _ in $(seq 400); do
    grep -q '"timed_start"' "$data/analytics.jsonl" 2>/dev/null && break
    sleep 0.05
  done
  grep -q '"timed_start"' "$data/analytics.jsonl" 2>/dev/null || fail "the run never began ($sig): $(tail -3 "$tmp/game-$sig.log")"
  kill -"$sig" "$gpid"
  wait "$gpid"; rc=$?
  gpid=""
  [ "$rc" -eq 0 ] || fail "exit status $rc after SIG$sig"
  got=$(last_types "$data/analytics.jsonl")
  case "$got" in
    *"timed_end:play_duration session_end") ;;
    *) fail "after SIG$sig the log ends with: $got" ;;
  esac
done

# Escape on the title, then Quit chosen from the keyboard.
data="$tmp/data-quit"
printf '120 key escape\n130 key tab\n131 key right\n132 key enter\n' >"$tmp/quit.input"
timeout 60 "$game" --headless --frames 400 --size 1136x640 --data-dir "$data" --input "$tmp/quit.input" \
  >"$tmp/game-quit.log" 2>&1 || fail "quit run failed: $(tail -3 "$tmp/game-quit.log")"
grep -q "exit requested at frame" "$tmp/game-quit.log" || fail "Quit did not end the game"
got=$(last_types "$data/analytics.jsonl")
[ "${got##* }" = "session_end" ] || fail "after Quit the log ends with: $got"
echo "exit closes the session: passed"
