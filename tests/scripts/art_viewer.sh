#!/usr/bin/env bash
# The art viewer's command line: listing, rendering, and refusing bad libraries and options.
set -u
src="$1"
bin="$2/bin/orvane-art"
if [ ! -x "$bin" ]; then echo "orvane-art not built: $bin"; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$("$bin" --list --art "$src/assets/art" 2>/dev/null) || fail "--list exited $?"
echo "$out" | grep -qx 'Button frames=2 labels=up:1,down:2 instances=shadow,face,txt_label' || fail "Button line: $(echo "$out" | grep '^Button ')"
echo "$out" | grep -q '^LoadingClip frames=1 labels= instances=.*progress\.bar' || fail "LoadingClip line: $(echo "$out" | grep '^LoadingClip ')"
# Without --art the source tree's library is found on its own.
"$bin" --list 2>/dev/null | grep -q '^LoadingClip ' || fail "default library not found"

"$bin" LoadingClip --scale 2 -o "$tmp/loading.png" 2>/dev/null || fail "render exited $?"
head -c 8 "$tmp/loading.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' || fail "not a PNG"
# Width and height from the IHDR chunk: the loading picture bleeds 160 units left and right and
# 40 above and below its 480 x 320 area, so 800 x 400 at scale 2 is 1600 x 800.
w=$(od -An -tu1 -j16 -N4 "$tmp/loading.png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
h=$(od -An -tu1 -j20 -N4 "$tmp/loading.png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
[ "$w" -ge 1600 ] && [ "$w" -le 1612 ] && [ "$h" -ge 800 ] && [ "$h" -le 812 ] || fail "size ${w}x${h}"
"$bin" --sheet -o "$tmp/sheet.png" 2>/dev/null || fail "sheet exited $?"
[ -s "$tmp/sheet.png" ] || fail "no sheet"

mkdir "$tmp/bad"
printf '{"format": 1, "symbols": {"Broken": {"layers": [{"shape": {"d": "M 0 0 L"}}]}}' > "$tmp/bad/broken.json"
msg=$("$bin" --list --art "$tmp/bad" 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] || fail "bad library exit $rc"
echo "$msg" | grep -q 'broken.json' || fail "message does not name the file: $msg"

"$bin" --art "$tmp/none" --list >/dev/null 2>&1; rc=$?
[ $rc -eq 1 ] || fail "missing library exit $rc"
"$bin" NoSuchSymbol -o "$tmp/x.png" >/dev/null 2>&1; rc=$?
[ $rc -eq 1 ] || fail "unknown symbol exit $rc"
msg=$("$bin" --list --colour 2>&1); rc=$?
[ $rc -eq 2 ] || fail "unknown option exit $rc"
echo "$msg" | grep -q 'unknown option --colour' || fail "unknown option message: $msg"
"$bin" LoadingClip >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "missing -o exit $rc"
"$bin" Button --frame x -o "$tmp/b.png" >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "bad frame exit $rc"
echo "art viewer ok"
