#!/usr/bin/env bash
# Whole title screens headless against a real backend on loopback: the title, the leaderboard
# with a few players, the roles browser scrolled to the middle and the credits, each reached
# through real touches and saved as a picture. SHOTS_DIR keeps the pictures for a look.
set -u
src="$1"
build="$2"
game="$build/bin/orvane"
server="$build/bin/orvane-server"
seed="$build/bin/orvane-seed"
for b in "$game" "$server" "$seed"; do [ -x "$b" ] || { echo "not built: $b"; exit 1; }; done
tmp=$(mktemp -d)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
shots="${SHOTS_DIR:-$tmp/shots}"
mkdir -p "$shots"

"$seed" --db "$tmp/players.sqlite" --players 12 >/dev/null 2>&1 || fail "seeding players"
timeout 120 "$server" --listen 127.0.0.1 --port 0 --db "$tmp/players.sqlite" >"$tmp/server.out" 2>"$tmp/server.err" &
server_pid=$!
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/^listening .*:\([0-9]*\)$/\1/p' "$tmp/server.out")
    [ -n "$port" ] && break
    sleep 0.05
done
[ -n "$port" ] || fail "server did not start: $(cat "$tmp/server.err")"
api="http://127.0.0.1:$port/api/"

# One run of the game: the input script and the shot frame; the screen is 1136 x 640 device
# pixels (a 568 x 320 stage at scale 2), so the title's design point (x, y) is at 2 (x + 44), 2 y.
run() {
    local name="$1" frames="$2" input="$3"
    printf '%s\n' "$input" >"$tmp/$name.input"
    timeout 60 "$game" --headless --seed 5 --data-dir "$tmp/data-$name" --api-url "$api" \
        --frames "$frames" --input "$tmp/$name.input" --shot "$frames:$shots/$name.png" >"$tmp/$name.log" 2>&1 ||
        fail "$name run exited $?: $(tail -3 "$tmp/$name.log")"
    [ -s "$shots/$name.png" ] || fail "no $name picture"
}
drag_up() {  # frame, x, from y, to y: twenty moves a frame apart (slow: no fling)
    local f=$1 x=$2 y0=$3 y1=$4 i
    echo "$f down $x $y0"
    for i in $(seq 1 20); do echo "$((f + i)) move $x $((y0 + (y1 - y0) * i / 20))"; done
    echo "$((f + 21)) up $x $y1"
}

run title 90 ""
run leaderboard 240 "$(printf '60 down 272 580\n61 up 272 580')"
run credits 100 "$(printf '60 down 992 52\n61 up 992 52')"
run roles 200 "$(printf '60 down 864 580\n61 up 864 580'; echo; drag_up 80 568 560 100; echo; drag_up 110 568 560 100)"

grep -q 'HTTP STATUS 200' "$tmp/leaderboard.log" || fail "no answer from the backend: $(tail -3 "$tmp/leaderboard.log")"
# Each overlay changes the picture.
for s in leaderboard credits roles; do
    cmp -s "$shots/title.png" "$shots/$s.png" && fail "$s looks like the title"
done
echo "shots in $shots"
exit 0
