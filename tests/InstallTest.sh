#!/usr/bin/env bash
# cmake --install puts the launcher, the wrapper, the icons, the desktop entry,
# the metainfo, the man pages and the demo where the desktop, the software
# centre and man look for them; the entry and the metainfo are valid, the entry
# starts the installed wrapper and the wrapper finds the installed demo, also
# under a prefix with a blank and a "$", and with DESTDIR.
#   InstallTest.sh BUILD_DIR HAS_LAUNCHER(0|1)
set -euo pipefail
build=$1
has_launcher=$2
source=$(cd "$(dirname "$0")/.." && pwd)
command -v desktop-file-validate >/dev/null || {
  echo "desktop-file-validate is missing (package desktop-file-utils)"
  exit 77
}
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check ROOT PREFIX EXEC: the files under ROOT+PREFIX, the entry's Exec= line.
check() {
  local root=$1 prefix=$2 exec=$3
  local dest=$root$prefix
  [ -x "$dest/bin/tarvixlauncher-user" ] || fail "no wrapper in $dest/bin"
  if [ "$has_launcher" = 1 ]; then
    [ -x "$dest/bin/tarvixlauncher" ] || fail "no launcher in $dest/bin"
  fi
  [ -s "$dest/share/icons/hicolor/scalable/apps/tarvixlauncher.svg" ] || fail "no icon"
  local entry=$dest/share/applications/tarvixlauncher.desktop
  [ -f "$entry" ] || fail "no desktop entry"
  desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
  grep -qxF "Exec=$exec" "$entry" || fail "Exec is $(grep '^Exec=' "$entry"), not Exec=$exec"
  grep -qxF "TryExec=$prefix/bin/tarvixlauncher-user" "$entry" || fail "wrong TryExec"
  grep -qxF "Icon=tarvixlauncher" "$entry" || fail "wrong Icon"
  grep -qxF "Categories=Game;Emulator;" "$entry" || fail "wrong Categories"
  local size
  for size in 16 22 24 32 48 64 128 256; do
    local png=$dest/share/icons/hicolor/${size}x$size/apps/tarvixlauncher.png
    [ -s "$png" ] || fail "no $size pixel icon"
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    [ "$(od -An -tu1 -j16 -N8 "$png" |
      awk '{ print $1 * 2^24 + $2 * 2^16 + $3 * 2^8 + $4 "x" $5 * 2^24 + $6 * 2^16 + $7 * 2^8 + $8 }')" = "${size}x$size" ] ||
      fail "the $size pixel icon is not $size x $size"
  done
  local metainfo=$dest/share/metainfo/org.example.tarvixlauncher.metainfo.xml
  [ -f "$metainfo" ] || fail "no metainfo"
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli refused $metainfo"
  fi
  grep -qF "<launchable type=\"desktop-id\">tarvixlauncher.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not name the desktop entry"
  [ -s "$dest/share/man/man1/tarvixlauncher.1" ] || fail "no man page"
  [ -s "$dest/share/man/man1/tarvixlauncher-user.1" ] || fail "no man page for the wrapper"
  [ -s "$dest/share/doc/tarvixlauncher/demo.png" ] || fail "no screenshot"
  # The wrapper names the demo and its stand-in relative to itself.
  local demo standin
  demo=$(sed -n 's/^installed_demo=\$here\///p' "$dest/bin/tarvixlauncher-user")
  standin=$(sed -n 's/^standin=\$here\///p' "$dest/bin/tarvixlauncher-user")
  [ -s "$dest/bin/$demo/QVT.CSV" ] && [ -s "$dest/bin/$demo/QVT.ini" ] ||
    fail "the wrapper's demo $dest/bin/$demo is not the installed demo"
  cmp -s "$dest/bin/$demo/roms/seikan.zip" "$source/examples/demo/roms/seikan.zip" ||
    fail "the installed demo differs from the tree's"
  [ -x "$dest/bin/$standin" ] || fail "the wrapper's stand-in $dest/bin/$standin is not there"
}

cmake --install "$build" --prefix "$tmp/plain" >/dev/null
check "" "$tmp/plain" "\"$tmp/plain/bin/tarvixlauncher-user\""

# Inside the quotes "$" is escaped with "\", and the value's "\" once more.
odd="$tmp/my games\$1"
cmake --install "$build" --prefix "$odd" >/dev/null
check "" "$odd" "\"$tmp/my games\\\\\$1/bin/tarvixlauncher-user\""

# As a package build does it: the entry names the final place, not the staging.
DESTDIR=$tmp/stage cmake --install "$build" --prefix /usr >/dev/null
check "$tmp/stage" /usr "\"/usr/bin/tarvixlauncher-user\""
echo "install layout and desktop entry: ok"
