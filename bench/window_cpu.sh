#!/usr/bin/env bash
# CPU a real window takes while it shows the title, run by hand:
#   bench/window_cpu.sh [BIN] [opengl|software|default] [SECONDS] [CPU]
# Starts a private Xvfb display, runs the game at 1136x640 pinned to one core (CPU, default 5)
# with the given SDL render driver (default: none asked for, the game chooses), waits 6 s for
# the title to settle and prints the share of
# one core (user + system time) the game used over SECONDS (default 10). Needs Xvfb and bc.
# Quote the median of several runs; alternate builds when comparing them.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$src/build/bin/orvane}
driver=${2:-opengl}
seconds=${3:-10}
cpu=${4:-5}
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
n=137
while [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
tmp=$(mktemp -d)
game=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null
  kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
# A private settings folder and an address nobody answers: the title as a first start shows it.
render=()
[ "$driver" = default ] || render=(SDL_RENDER_DRIVER="$driver")
env DISPLAY=:$n XDG_CONFIG_HOME=$tmp SDL_AUDIODRIVER=dummy "${render[@]}" taskset -c "$cpu" "$bin" \
  --size 1136x640 --data-dir "$tmp/data" --api-url http://127.0.0.1:9/api/ >"$tmp/log" 2>&1 &
game=$!
sleep 6
t0=$(awk '{print $14 + $15}' /proc/$game/stat)
sleep "$seconds"
t1=$(awk '{print $14 + $15}' /proc/$game/stat)
hz=$(getconf CLK_TCK)
echo "$driver: $(grep -m1 '^window' "$tmp/log" || true) cpu $(echo "scale=1; 100 * ($t1 - $t0) / $hz / $seconds" | bc)%"
