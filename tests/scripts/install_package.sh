#!/usr/bin/env bash
# `cmake --install` and the .deb: executables in bin/, the game under share/orvane and found
# there at run time, a valid desktop entry and AppStream metainfo, hicolor icons. The .deb is
# unpacked into a scratch root and its game run from there.
set -u
src="$1"
build="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

root="$tmp/root"
cmake --install "$build" --prefix "$root/usr" >"$tmp/install.log" 2>&1 || fail "install: $(tail -5 "$tmp/install.log")"

check_tree() {
  local usr="$1"
  for b in orvane orvane-server orvane-bake orvane-art; do
    [ -x "$usr/bin/$b" ] || fail "$usr/bin/$b missing"
    "$usr/bin/$b" --version | grep -q "^$b [0-9]" || fail "$b --version says: $("$usr/bin/$b" --version 2>&1)"
  done
  for f in share/orvane/art/desktop.json share/orvane/config/default_configuration.json \
           share/orvane/icons/window.png share/applications/org.orvane.careers.desktop \
           share/metainfo/org.orvane.careers.metainfo.xml \
           share/icons/hicolor/64x64/apps/org.orvane.careers.png \
           share/icons/hicolor/256x256/apps/org.orvane.careers.png; do
    [ -s "$usr/$f" ] || fail "$usr/$f missing"
  done
  ls "$usr"/share/orvane/*x2.png >/dev/null 2>&1 || fail "no baked sheets under $usr/share/orvane"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$usr/share/applications/org.orvane.careers.desktop" || fail "desktop entry invalid"
  else
    echo "note: desktop-file-validate not installed"
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$usr/share/metainfo/org.orvane.careers.metainfo.xml" >"$tmp/as.log" 2>&1 ||
      fail "metainfo invalid: $(cat "$tmp/as.log")"
  else
    echo "note: appstreamcli not installed"
  fi
  # The installed game draws its title from share/orvane alone: no build or source tree to fall back on.
  local data="$tmp/data-$(basename "$(dirname "$usr")")"
  ( cd "$tmp" && env -u ORVANE_GAME_DIR ORVANE_API_URL=http://127.0.0.1:9/api/ XDG_CONFIG_HOME="$tmp/config" \
      timeout 120 "$usr/bin/orvane" --headless --frames 200 --size 480x320 --data-dir "$data" \
      --shot 199:"$tmp/installed.png" ) >"$tmp/run.log" 2>&1 || fail "installed game failed: $(tail -5 "$tmp/run.log")"
  grep -q "has loaded sprite sheets" "$tmp/run.log" || fail "installed game did not load its sheets: $(tail -5 "$tmp/run.log")"
  [ -s "$tmp/installed.png" ] || fail "no picture from the installed game"
}
check_tree "$root/usr"

# The package: built by CPack, unpacked without installing, run the same way.
if command -v dpkg-deb >/dev/null; then
  ( cd "$build" && cpack -G DEB -B "$tmp/pkg" ) >"$tmp/cpack.log" 2>&1 || fail "cpack: $(tail -5 "$tmp/cpack.log")"
  deb=$(ls "$tmp"/pkg/*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || fail "no .deb made"
  dpkg-deb --field "$deb" Depends | grep -q libsdl2 || fail "the package names no SDL dependency"
  # The game opens these itself while running, so the library scan cannot find them.
  for dep in libcurl4 libsdl2-mixer-2.0-0; do
    dpkg-deb --field "$deb" Depends | grep -q "$dep" || fail "the package does not depend on $dep"
  done
  dpkg-deb -x "$deb" "$tmp/debroot" || fail "the package does not unpack"
  check_tree "$tmp/debroot/usr"
else
  echo "note: dpkg-deb not installed; the package is not checked"
fi
echo "install and package: passed"
