#!/usr/bin/env bash
# Game code sees only the platform's interfaces; the toolkit never reaches into the game; each
# game layer includes only itself and the layers beneath it (the build's link checks catch calls,
# this catches header-only uses too).
set -u
src="$1/src"
bad=0
if grep -rnE '#include\s*[<"](SDL|cairo|pango|curl/|sqlite3|openssl/)' "$src/orvane" "$src/main.cpp" "$src/nubo/simple" "$src/nubo/utils" "$src/nubo/tween" 2>/dev/null; then
  echo "code above the platform includes a platform library header"; bad=1
fi
if grep -rnE '#include\s*[<"]orvane/' "$src/nubo" 2>/dev/null; then
  echo "toolkit code includes game code"; bad=1
fi
if grep -rnE '#include\s*"nubo/(simple|utils|tween)/' "$src/nubo/platform" 2>/dev/null; then
  echo "the platform includes the toolkit above it"; bad=1
fi

# folder: the orvane folders it may include besides its own
rules='orvane/game/rules:
orvane/app/services:orvane/game/rules
orvane/minigames:orvane/game/rules orvane/app/services
orvane/game/field:orvane/game/rules orvane/app/services
orvane/app/overlays:orvane/game/rules orvane/app/services
orvane/game/scene:orvane/game/rules orvane/app/services orvane/minigames orvane/game/field orvane/app/overlays
orvane/app/screens:orvane/game/rules orvane/app/services orvane/minigames orvane/game/field orvane/app/overlays orvane/game/scene'
while IFS=: read -r folder allowed; do
  [ -d "$src/$folder" ] || { echo "missing layer folder $folder"; bad=1; continue; }
  while IFS= read -r line; do
    target=$(sed -E 's/.*#include\s*"([^"]+)".*/\1/' <<<"${line#*:*:}")
    ok=0
    for a in $folder $allowed; do
      case "$target" in "$a"/*) ok=1 ;; esac
    done
    if [ $ok -eq 0 ]; then echo "$line"; echo "  $folder may not include $target"; bad=1; fi
  done < <(grep -rnE '#include\s*"orvane/' "$src/$folder")
done <<<"$rules"
exit $bad
