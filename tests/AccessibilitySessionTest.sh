#!/usr/bin/env bash
# Runs tests/AccessibilitySession.py: the launcher on an X server (Xvfb) in a
# D-Bus session of its own (dbus-run-session), whose accessibility bus
# (at-spi2-core's launcher and registry, started on demand) carries what a
# screen reader hears, read with pyatspi. The launcher gets a copy of the demo;
# the home and the XDG directories are with_test_home's. Exits 77 (skipped),
# saying why, when a tool it needs is not installed or the accessibility bus
# cannot be reached.
#
#   AccessibilitySessionTest.sh LAUNCHER DEMO_DIR
set -euo pipefail
launcher=$(realpath "$1")
demo=$2
here=$(dirname "$0")

skip() {
  echo "AccessibilitySessionTest: $1; skipped"
  exit 77
}
for tool in Xvfb xwininfo dbus-run-session; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -f /usr/share/dbus-1/services/org.a11y.Bus.service ] ||
  skip "at-spi2-core's accessibility bus is not installed"
# Debian's python3, whose modules hold pyatspi, before any other on PATH.
python=
for candidate in /usr/bin/python3 python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import pyatspi' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || skip "no python3 with pyatspi (python3-pyatspi) is installed"

tmp=$(mktemp -d)
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf -- "$tmp"
}
trap cleanup EXIT
cp -R "$demo" "$tmp/demo"

Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; echo "AccessibilitySessionTest: Xvfb did not start" >&2; exit 1; }

# Only this session's buses: never the desktop's of whoever runs the test.
status=0
env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS -u NO_AT_BRIDGE \
  DISPLAY=":$(head -n1 "$tmp/display")" \
  timeout 180 dbus-run-session -- "$python" -u "$here/AccessibilitySession.py" "$launcher" \
  "$tmp/demo" || status=$?
exit "$status"
