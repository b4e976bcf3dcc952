#!/usr/bin/env bash
# Installs what is missing of what the launcher needs, builds the launcher and
# the demo's stand-in emulator into build/, and starts the launcher.
#
#   scripts/run.sh        the demo: a copy of examples/demo, made on first use in
#                         ${XDG_DATA_HOME:-$HOME/.local/share}/tarvixlauncher/demo
#                         with the stand-in emulator as emulator/Tarvix.exe
#   scripts/run.sh DIR    the catalogue and settings in DIR (the launcher works on
#                         the QVT.ini and QVT.CSV of the directory it starts in)
#
# The tree itself never changes, apart from build/.
set -euo pipefail

usage() { echo "usage: $0 [DIR]" >&2; }
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
[ $# -le 1 ] || { usage; exit 2; }

# DIR is taken relative to where the script was called from.
dir=
if [ $# -eq 1 ]; then
  if [ ! -d "$1" ]; then
    echo "run.sh: $1 is not a directory" >&2
    exit 2
  fi
  dir=$(cd -- "$1" && pwd)
fi

cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh
source scripts/lock.sh
tarvix_install_packages "${TARVIX_PACKAGES[@]}"
# Without it the launcher still works; a Windows emulator then gets Japanese
# paths in their short form (see platform/Wine.h).
tarvix_provide_locales "${TARVIX_LOCALES[@]}" ||
  echo "run.sh: going on without ${TARVIX_LOCALES[*]}." >&2

# A new build/ is made with the tests and the benchmarks off: run.sh builds what
# it starts, and installs no test tool. One that test.sh made, with them on,
# keeps its options while what they need is installed; without it, CMake could
# not configure that build, so they are turned off (test.sh turns them on again).
build_launcher() {
  local options=()
  if [ ! -f build/CMakeCache.txt ]; then
    options=(-G Ninja -DTARVIX_BUILD_TESTS=OFF -DTARVIX_BUILD_BENCH=OFF)
  elif [ -n "$(tarvix_missing_packages "${TARVIX_TEST_PACKAGES[@]}")" ]; then
    options=(-DTARVIX_BUILD_TESTS=OFF -DTARVIX_BUILD_BENCH=OFF)
  fi
  cmake -S . -B build "${options[@]}" >/dev/null
  cmake --build build --target tarvixlauncher tarvix_standin
}
tarvix_locked build build_launcher
launcher=$root/build/ui/tarvixlauncher

# Temporary copies of this run, removed when it stops before renaming them.
partial=()
trap 'rm -rf -- "${partial[@]}"' EXIT

if [ -z "$dir" ]; then
  data=${XDG_DATA_HOME:-}
  # A relative XDG_DATA_HOME is to be ignored, as the XDG base directories say.
  case $data in
  /*) ;;
  *) data=$HOME/.local/share ;;
  esac
  dir=$data/tarvixlauncher/demo
  if [ ! -e "$dir" ]; then
    # Copied aside and renamed, so an interrupted copy never passes for the demo.
    # Another run.sh may be making it at the same time: the copy renamed first
    # is the demo, and the other is dropped.
    mkdir -p -- "$(dirname -- "$dir")"
    fresh=$(mktemp -d -- "$dir.new.XXXXXX")
    partial+=("$fresh")
    cp -R examples/demo/. "$fresh"
    chmod -R u+w -- "$fresh"
    chmod 755 -- "$fresh"
    if moved=$(mv -T -- "$fresh" "$dir" 2>&1); then
      echo "run.sh: the demo is in $dir"
    else
      rm -rf -- "$fresh"
      if [ ! -d "$dir" ]; then
        echo "$moved" >&2
        exit 1
      fi
    fi
    partial=()
  fi
  # The demo's settings name emulator/ as the emulator directory. The stand-in is
  # renewed after every build, by rename, so a running one is not disturbed; each
  # run.sh copies under a name of its own, and the last rename wins.
  mkdir -p -- "$dir/emulator"
  if ! cmp -s build/examples/tarvix_standin "$dir/emulator/Tarvix.exe"; then
    standin=$(mktemp -- "$dir/emulator/.Tarvix.exe.XXXXXX")
    partial+=("$standin")
    cp --preserve=mode -- build/examples/tarvix_standin "$standin"
    mv -f -- "$standin" "$dir/emulator/Tarvix.exe"
    partial=()
  fi
fi

cd -- "$dir"
# Without a display Qt says so itself and aborts: no core file, and no
# "Aborted" from this shell on top of Qt's own message.
ulimit -c 0 2>/dev/null || true
set +e
{ "$launcher" 2>&3; status=$?; } 3>&2 2>/dev/null
set -e
if [ "$status" -ne 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: there is no display: DISPLAY and WAYLAND_DISPLAY are empty." >&2
fi
exit "$status"
