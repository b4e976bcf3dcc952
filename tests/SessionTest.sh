#!/usr/bin/env bash
# Runs the session test program (tests/SessionTest.cpp) in real sessions:
#  - an X server (Xvfb, 1366x768) whose work area leaves a 48-pixel panel at
#    the bottom, as a desktop's panel sets it, at scale factors 1.5 and 2, and
#    with a dark KDE colour scheme;
#  - a Wayland compositor (weston's headless backend) with Qt's Wayland
#    platform.
# Each run has a configuration (empty, or the colour scheme) and a runtime
# directory of the script's; the program keeps those and makes the rest of its
# home itself. Exits 77 (skipped) when Xvfb, xprop, xwininfo or weston is not
# installed.
#
#   SessionTest.sh PROGRAM
set -euo pipefail
program=$1

for tool in Xvfb xprop xwininfo weston; do
  if ! command -v "$tool" >/dev/null; then
    echo "SessionTest: $tool is not installed; skipped"
    exit 77
  fi
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf -- "$tmp"
}
trap cleanup EXIT
mkdir "$tmp/no-config" "$tmp/config"
mkdir -m 700 "$tmp/runtime"

# In a sanitized build: Qt's D-Bus thread, which the X11 platform starts, keeps
# a buffer of libdbus to the end, and Qt's Wayland client leaves its protocol
# objects and EGL set-up to the exit; those are no leaks of the launcher's.
printf 'leak:%s\n' libdbus-1.so libQt6WaylandClient.so >"$tmp/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$tmp/lsan.supp"
# Whole stacks, so that a suppression finds Qt below the libraries built
# without frame pointers.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"

# Waits up to ten seconds for a file to be there and not empty.
wait_for() {
  local i
  for i in $(seq 100); do
    [ -s "$1" ] || [ -S "$1" ] && return 0
    sleep 0.1
  done
  echo "SessionTest: $2 did not start" >&2
  return 1
}

# X11. The server picks a free display and writes its number; -noreset keeps
# the root window's properties when the last client goes.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp -noreset 3>"$tmp/display" \
  2>"$tmp/xvfb.log" &
pids+=($!)
wait_for "$tmp/display" Xvfb || { cat "$tmp/xvfb.log" >&2; exit 1; }
panel=48
DISPLAY=:$(head -n1 "$tmp/display") xprop -root -f _NET_WORKAREA 32cccc \
  -set _NET_WORKAREA "0, 0, 1366, $((768 - panel))"
for scale in 1.5 2; do
  echo "SessionTest: X11, 1366x768 with a $panel-pixel panel, scale factor $scale"
  env -u WAYLAND_DISPLAY DISPLAY=":$(head -n1 "$tmp/display")" QT_QPA_PLATFORM=xcb \
    XDG_CONFIG_HOME="$tmp/no-config" XDG_RUNTIME_DIR="$tmp/runtime" \
    QT_SCALE_FACTOR="$scale" TARVIX_SESSION_WORKAREA="0,0,1366,$((768 - panel))" "$program"
done

# A dark KDE colour scheme (the window colours of Breeze Dark), which Qt reads
# from kdeglobals by itself in a KDE session.
cat >"$tmp/config/kdeglobals" <<'SCHEME'
[General]
ColorScheme=Dark

[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252

[Colors:View]
BackgroundNormal=35,38,41
ForegroundNormal=252,252,252

[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
SCHEME
echo "SessionTest: X11, a dark KDE colour scheme, scale factor 1.5"
env -u WAYLAND_DISPLAY DISPLAY=":$(head -n1 "$tmp/display")" QT_QPA_PLATFORM=xcb \
  QT_SCALE_FACTOR=1.5 TARVIX_SESSION_WORKAREA="0,0,1366,$((768 - panel))" \
  XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime" \
  XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 TARVIX_SESSION_DARK=49,54,59 "$program"

# Wayland, in the runtime directory.
XDG_RUNTIME_DIR=$tmp/runtime weston --backend=headless-backend.so --socket=tarvix-session \
  --width=1366 --height=768 --idle-time=0 >"$tmp/weston.log" 2>&1 &
pids+=($!)
wait_for "$tmp/runtime/tarvix-session" weston || { cat "$tmp/weston.log" >&2; exit 1; }
echo "SessionTest: Wayland (weston, headless)"
env -u DISPLAY XDG_CONFIG_HOME="$tmp/no-config" XDG_RUNTIME_DIR="$tmp/runtime" \
  WAYLAND_DISPLAY=tarvix-session QT_QPA_PLATFORM=wayland "$program"
