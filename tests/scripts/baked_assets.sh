#!/usr/bin/env bash
# The baker is deterministic and incremental, and a broken sound bank costs only what is broken.
# Args: SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
bake=$build/bin/orvane-bake
[ -x "$bake" ] || { echo "no baker at $bake"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fonts=(--font /usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf --font /usr/share/fonts/truetype/lato/Lato-Regular.ttf)

fail() { echo "FAIL: $*"; exit 1; }

"$bake" --out "$work/a" --bank "$src/assets/sounds/bank.json" "${fonts[@]}" > "$work/first.log"
"$bake" --out "$work/b" --bank "$src/assets/sounds/bank.json" "${fonts[@]}" > /dev/null
# Two bakes from the same inputs give the same bytes.
diff -r "$work/a" "$work/b" > /dev/null || fail "two bakes differ"

# Baking again over unchanged inputs rewrites nothing and leaves timestamps alone.
find "$work/a" -type f -printf '%p %T@\n' | sort > "$work/before"
sleep 1
"$bake" --out "$work/a" --bank "$src/assets/sounds/bank.json" "${fonts[@]}" > "$work/second.log"
grep -q ' 0 files written' "$work/second.log" || fail "second bake wrote files: $(cat "$work/second.log")"
find "$work/a" -type f -printf '%p %T@\n' | sort > "$work/after"
diff "$work/before" "$work/after" > /dev/null || fail "timestamps changed on an unchanged bake"

# One bad recipe: a clear error naming it, a failing exit, the other sounds still baked.
python3 - "$src/assets/sounds/bank.json" "$work/bad.json" <<'PY'
import json, sys
bank = json.load(open(sys.argv[1]))
bank["sounds"]["UI_tap_01"]["voices"][0]["wave"] = "kazoo"
json.dump(bank, open(sys.argv[2], "w"))
PY
rm -rf "$work/c"
if "$bake" --out "$work/c" --bank "$work/bad.json" --only sounds > /dev/null 2> "$work/bad.log"; then
  fail "a bad recipe was reported as success"
fi
grep -q 'UI_tap_01' "$work/bad.log" || fail "error does not name the sound: $(cat "$work/bad.log")"
[ -s "$work/c/sounds/UI_click_01.wav" ] || fail "good sounds were lost with the bad one"
[ ! -e "$work/c/sounds/UI_tap_01.wav" ] || fail "a sound was written from a bad recipe"

# A bank that is not JSON at all fails loudly and leaves earlier output untouched.
echo '{"sounds": {' > "$work/broken.json"
cp "$work/a/sounds/UI_coin_01.wav" "$work/coin.wav"
if "$bake" --out "$work/a" --bank "$work/broken.json" --only sounds > /dev/null 2> "$work/broken.log"; then
  fail "a malformed bank was reported as success"
fi
grep -q 'sound bank' "$work/broken.log" || fail "unclear error: $(cat "$work/broken.log")"
cmp -s "$work/coin.wav" "$work/a/sounds/UI_coin_01.wav" || fail "a malformed bank damaged earlier output"
echo "ok: $(cat "$work/first.log")"
