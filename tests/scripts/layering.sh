#!/usr/bin/env bash
# Game code sees only the platform's interfaces; the toolkit never reaches into the game.
set -u
src="$1/src"
bad=0
if grep -rnE '#include\s*[<"](SDL|cairo|pango|curl/|sqlite3|openssl/)' "$src/orvane" "$src/main.cpp" 2>/dev/null | grep -v '^$'; then
  echo "game code includes a platform library header"; bad=1
fi
if grep -rnE '#include\s*[<"]orvane/' "$src/nubo" 2>/dev/null; then
  echo "toolkit code includes game code"; bad=1
fi
exit $bad
