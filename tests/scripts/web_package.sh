#!/usr/bin/env bash
# The web site packer on a small baked game: each scale's package holds its bitmaps and the
# smaller ones only, the sounds go as MP3, the page names only files that exist, and a game
# without its art is refused with a clear message.
# Args: SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

game=$work/game
mkdir -p "$game/art" "$game/fonts" "$game/config" "$game/sounds" "$game/share" "$work/module"
echo '{"symbols":[]}' > "$game/art/common.json"
echo 'not really a font' > "$game/fonts/Face.ttf"
echo '{"api_url":"x"}' > "$game/config/settings.json"
echo '{}' > "$game/animation.json"
for s in 1 2 4; do echo "bitmap x$s" > "$game/sheetx$s.png"; done
echo 'shared picture' > "$game/share/Role.png"
echo 'license' > "$game/sounds/license.txt"
python3 - "$game/sounds/beep.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 10))) for i in range(4410)))
PY
echo 'console.log("module")' > "$work/module/orvane.js"
printf '\0asm\1\0\0\0' > "$work/module/orvane.wasm"

"$src/scripts/web-package" --game "$game" --module "$work/module" --out "$work/site" > "$work/log" 2>&1 ||
  fail "packing failed: $(cat "$work/log")"
site=$work/site

python3 - "$site" <<'PY' || exit 1
import json, pathlib, re, sys
site = pathlib.Path(sys.argv[1])
html = (site / "index.html").read_text()
manifest = json.loads(re.search(r"window.ORVANE_MANIFEST = (\{.*?\});</script>", html).group(1))
def fail(text):
    print("FAIL:", text); sys.exit(1)
named = [manifest["module"]["js"], manifest["module"]["wasm"]]
for p in manifest["packages"].values():
    named += [p["data"], p["loader"]]
named += re.findall(r'(?:href|src)="([^"]+\.(?:js|css))"', html)
for name in named:
    if not (site / name).is_file():
        fail(f"index.html names {name}, which is not in the site")
    if not re.search(r"\.[0-9a-f]{10}\.", name):
        fail(f"{name} has no content hash in its name")
def files(package):
    return set(re.findall(r'"filename": "([^"]+)"', (site / manifest["packages"][package]["loader"]).read_text()))
expected = {
    "x1": {"/game/sheetx1.png"},
    "x2": {"/game/sheetx1.png", "/game/sheetx2.png"},
    "x4": {"/game/sheetx1.png", "/game/sheetx2.png", "/game/sheetx4.png"},
    "sounds": {"/game/sounds/beep.mp3", "/game/sounds/license.txt"},
    "common": {"/game/animation.json", "/game/art/common.json", "/game/fonts/Face.ttf", "/game/config/settings.json"},
}
for package, want in expected.items():
    got = files(package)
    if got != want:
        fail(f"package {package} holds {sorted(got)}, not {sorted(want)}")
if not (site / (manifest["module"]["wasm"] + ".gz")).exists() and (site / manifest["module"]["wasm"]).stat().st_size > 64:
    fail("no .gz beside the module")
PY

# The MP3s are kept between runs: a second pack converts nothing again.
mp3=$work/web-package/mp3/beep.mp3
before=$(stat -c %Y.%s "$mp3")
sleep 1
"$src/scripts/web-package" --game "$game" --module "$work/module" --out "$work/site" > /dev/null 2>&1 ||
  fail "second pack failed"
[ "$(stat -c %Y.%s "$mp3")" = "$before" ] || fail "the second pack converted the sounds again"

# A game without its art: refused, naming what is missing.
rm -rf "$game/art"
if "$src/scripts/web-package" --game "$game" --module "$work/module" --out "$work/site2" > "$work/bad.log" 2>&1; then
  fail "a game without art was packed"
fi
grep -q "no art or fonts" "$work/bad.log" || fail "unclear refusal: $(cat "$work/bad.log")"
echo "web-package: OK"
