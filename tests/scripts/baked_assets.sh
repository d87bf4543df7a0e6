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

# Broken note data: the error names the sound and what is wrong with it, the rest still bakes.
python3 - "$src/assets/sounds/bank.json" "$work" <<'PY'
import json, sys
cases = {
    "pitch": ("MG_exec_ass_piano_03", {"score": "part piano program=0\nQ5/1"}),
    "bar": ("MG_exec_ass_piano_03", {"score": "part piano program=0\n| C5/1 |"}),
    "program": ("MG_exec_ass_piano_03", {"score": "part piano program=0 bank=77\nC5/1"}),
    "loop": ("music_title", {"loop": True, "bpm": 100, "bars": 16, "beats_per_bar": 4, "score_file": "scores/music_title.score"}),
    "file": ("music_title", {"loop": True, "bpm": 112, "bars": 16, "beats_per_bar": 4, "score_file": "../../etc/passwd"}),
}
full = json.load(open(sys.argv[1]))
for case, (name, recipe) in cases.items():
    # A small bank keeps this quick: the broken sound and one good one.
    good = "MG_exec_ass_trumpet_01"
    bank = {"instruments": full["instruments"], "sounds": {name: recipe, good: full["sounds"][good]}}
    json.dump(bank, open(f"{sys.argv[2]}/bad_{case}.json", "w"))
PY
for case in pitch:"unknown pitch 'Q5'" bar:"a bar of 1" program:"no program 0 in bank 77" \
            loop:"must match the score" file:"beside the bank"; do
  name=${case%%:*}
  want=${case#*:}
  rm -rf "$work/d"
  # Scores are found beside the bank, so the broken bank sits in a copy of the sounds folder.
  mkdir -p "$work/bank_$name/scores"
  cp "$src"/assets/sounds/scores/*.score "$work/bank_$name/scores/"
  mv "$work/bad_$name.json" "$work/bank_$name/bank.json"
  if "$bake" --out "$work/d" --bank "$work/bank_$name/bank.json" --only sounds > /dev/null 2> "$work/bad.log"; then
    fail "broken note data ($name) was reported as success"
  fi
  grep -qF "$want" "$work/bad.log" || fail "unclear error for $name: $(cat "$work/bad.log")"
  [ -s "$work/d/sounds/MG_exec_ass_trumpet_01.wav" ] || fail "good sounds were lost with the broken $name"
done

# Without its sound font the bank says so and what installs it.
if "$bake" --out "$work/e" --bank "$src/assets/sounds/bank.json" --soundfont "$work/none.sf3" --only sounds > /dev/null 2> "$work/font.log"; then
  fail "a missing sound font was reported as success"
fi
grep -q 'scripts/setup' "$work/font.log" || fail "unclear error for a missing sound font: $(cat "$work/font.log")"

# A bank that is not JSON at all fails loudly and leaves earlier output untouched.
echo '{"sounds": {' > "$work/broken.json"
cp "$work/a/sounds/UI_coin_01.wav" "$work/coin.wav"
if "$bake" --out "$work/a" --bank "$work/broken.json" --only sounds > /dev/null 2> "$work/broken.log"; then
  fail "a malformed bank was reported as success"
fi
grep -q 'sound bank' "$work/broken.log" || fail "unclear error: $(cat "$work/broken.log")"
cmp -s "$work/coin.wav" "$work/a/sounds/UI_coin_01.wav" || fail "a malformed bank damaged earlier output"
echo "ok: $(cat "$work/first.log")"
