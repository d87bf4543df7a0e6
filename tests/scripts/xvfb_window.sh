#!/usr/bin/env bash
# The real window under a virtual X server: it opens, draws both layers, takes a click through
# the X server, draws a resized window at its new size, switches full screen on F11 and
# Alt+Enter, and ends on Escape.
set -u
build="$2"
bin="${ORVANE_WINDOW_BIN:-$build/bin/orvane}"
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then echo "SKIP: $tool is not installed"; exit 0; fi
done
[ -x "$bin" ] || { echo "FAIL: $bin is not built"; exit 1; }
# Under the sanitizers the X and GL driver libraries, loaded and unloaded by SDL, leave leaks
# that no longer name a module; the rest of the suite checks the game's own memory.
if [ -n "${LSAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"; fi

tmp=$(mktemp -d)
xpid=""; gpid=""
cleanup() {
  [ -n "$gpid" ] && kill "$gpid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# The server takes a display number nobody uses and writes it once it is ready: two of these
# tests started at once must not pick the same number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
n=$(head -n1 "$tmp/display" 2>/dev/null)
[ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ] || { echo "FAIL: Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$n"
# The window keeps its size and place in the player's preferences: a scratch folder here.
export XDG_CONFIG_HOME="$tmp/config"

SDL_AUDIODRIVER=dummy timeout 60 "$bin" --test-scene --size 400x300 >"$tmp/game.log" 2>&1 &
gpid=$!

# Waits up to 10 s for a line in the game's log.
expect() {
  for _ in $(seq 200); do
    grep -qF -- "$1" "$tmp/game.log" && return 0
    kill -0 "$gpid" 2>/dev/null || break
    sleep 0.05
  done
  echo "FAIL: no '$1' in the log:"; cat "$tmp/game.log"; exit 1
}

expect "window 400x300"
# The GPU square shows through the middle of the vector ring.
expect "pixel 200,150 = #1F6FEB"
wid=$(xdotool search --sync --onlyvisible --name Orvane | head -1)
[ -n "$wid" ] || { echo "FAIL: no window"; exit 1; }

xdotool mousemove --window "$wid" 100 80 click 1
expect "test-scene: down 100 80 id 0"
expect "test-scene: up 100 80 id 0"
expect "pixel 100,80 = #1F6FEB"

# Twice as wide: the picture takes the window's new size, so window and picture pixels agree.
xdotool windowsize "$wid" 800 300
expect "test-scene: resized 800x300"
sleep 0.3
xdotool mousemove --window "$wid" 400 150 click 1
expect "test-scene: down 400 150 id 0"

xdotool windowfocus --sync "$wid" 2>/dev/null || true
# F11 fills the screen and the picture follows; Alt+Enter goes back to the window.
xdotool key F11
expect "full screen on"
expect "test-scene: resized 1024x768"
xdotool key alt+Return
expect "full screen off"
expect "test-scene: resized 800x300"
xdotool key Escape
expect "test-scene: back key"
for _ in $(seq 100); do kill -0 "$gpid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$gpid" 2>/dev/null; then echo "FAIL: still running after the back key"; exit 1; fi
wait "$gpid"; rc=$?
gpid=""
[ "$rc" -eq 0 ] || { echo "FAIL: exit status $rc"; cat "$tmp/game.log"; exit 1; }
# Closing kept the window's own size (not the full-screen one) for the next start.
grep -q '"window_width": 800' "$tmp/config/orvane/preferences.json" ||
  { echo "FAIL: window size not kept:"; cat "$tmp/config/orvane/preferences.json"; exit 1; }
grep -q '"fullscreen": false' "$tmp/config/orvane/preferences.json" || { echo "FAIL: full screen state not kept"; exit 1; }
# The next start comes back at that size when no --size is given.
SDL_AUDIODRIVER=dummy timeout 60 "$bin" --test-scene >"$tmp/game2.log" 2>&1 &
gpid=$!
for _ in $(seq 200); do grep -q "window 800x300" "$tmp/game2.log" && break; sleep 0.05; done
grep -q "window 800x300" "$tmp/game2.log" || { echo "FAIL: the kept size was not used:"; cat "$tmp/game2.log"; exit 1; }
# SIGTERM closes the window the normal way (the game's clean exit runs).
kill -TERM "$gpid" 2>/dev/null; wait "$gpid"; rc=$?; gpid=""
[ "$rc" -eq 0 ] || { echo "FAIL: exit status $rc after SIGTERM"; cat "$tmp/game2.log"; exit 1; }
echo "window test passed ($(grep -o 'with [a-z0-9_]*' "$tmp/game.log" | head -1))"
