#!/usr/bin/env bash
# cmake --install puts the launcher, the wrapper, the icon and the desktop entry
# where the desktop looks for them; the entry is valid and starts the installed
# wrapper, also under a prefix with a blank and a "$", and with DESTDIR.
#   InstallTest.sh BUILD_DIR HAS_LAUNCHER(0|1)
set -euo pipefail
build=$1
has_launcher=$2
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
