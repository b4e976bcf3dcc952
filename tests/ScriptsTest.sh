#!/usr/bin/env bash
# scripts/run.sh and scripts/test.sh on a copy of the scripts and the demo, with
# stand-ins on PATH for the system's package tools, sudo, id, cmake (which
# "builds" a launcher that records where it was started) and cp (which can make
# two runs copy at the same moment).
#   ScriptsTest.sh SOURCE_DIR packages   missing packages: root, sudo, neither
#   ScriptsTest.sh SOURCE_DIR race       two run.sh at once, on first use and
#                                        after a rebuild
set -euo pipefail
src=$1
what=$2
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The system's programs, sudo left out: a PATH without sudo on any machine.
sys=$tmp/sys
mkdir "$sys"
IFS=: read -r -a dirs <<<"$PATH"
for d in "${dirs[@]}"; do
  # The first directory's program wins, as on PATH: ln leaves a name it has.
  if [ -d "$d" ]; then ln -s "$d"/* "$sys"/ 2>/dev/null || true; fi
done
rm -f "$sys/sudo"

# The stand-ins. State and logs are in $fake: missing (packages not installed),
# uid, calls (one line a call), launches (the directory each launch started in).
fake=$tmp/fake
bin=$fake/bin
nosudo=$fake/nosudo
mkdir -p "$bin" "$nosudo"
cat >"$nosudo/dpkg-query" <<'EOF'
#!/bin/bash
p=${!#}
if grep -qxF -- "$p" "$FAKE/missing"; then
  echo "dpkg-query: no packages found matching $p" >&2
  exit 1
fi
printf 'install ok installed'
EOF
cat >"$nosudo/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $* uid=$(id -u)" >>"$FAKE/calls"
[ "$(id -u)" = 0 ] || { echo "apt-get: not root" >&2; exit 100; }
if [ "$1" = install ]; then
  for p in "$@"; do grep -vxF -- "$p" "$FAKE/missing" >"$FAKE/missing.new" || true
    mv "$FAKE/missing.new" "$FAKE/missing"; done
fi
EOF
cat >"$bin/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$FAKE/calls"
if [ -e "$FAKE/sudo-refuses" ]; then
  echo "tester is not in the sudoers file." >&2
  exit 1
fi
echo 0 >"$FAKE/uid"
"$@"
rc=$?
echo 1000 >"$FAKE/uid"
exit $rc
EOF
cat >"$nosudo/id" <<'EOF'
#!/bin/bash
if [ "$*" = -u ]; then cat "$FAKE/uid"; else exec "$SYS/id" "$@"; fi
EOF
# A build that takes a second when its outputs are out of date; a second build
# of the same directory while one is running is noted as "overlap".
cat >"$nosudo/cmake" <<'EOF'
#!/bin/bash
if [ "$1" = --build ]; then dir=$2; else
  while [ $# -gt 0 ] && [ "$1" != -B ]; do shift; done
  dir=$2
fi
mkdir -p "$dir"
mkdir "$dir/.busy" 2>/dev/null || echo overlap >>"$FAKE/calls"
echo "cmake $*" >>"$FAKE/calls"
if [ "$1" = --build ]; then
  want="stand-in ${FAKE_STANDIN:-1}"
  if [ "$(cat "$dir/examples/tarvix_standin" 2>/dev/null)" != "$want" ]; then
    sleep 1
    mkdir -p "$dir/ui" "$dir/examples"
    printf '#!/bin/sh\npwd >>"%s"\n' "$FAKE/launches" >"$dir/ui/tarvixlauncher"
    echo "$want" >"$dir/examples/tarvix_standin"
    chmod 755 "$dir/ui/tarvixlauncher" "$dir/examples/tarvix_standin"
  fi
else
  touch "$dir/CMakeCache.txt"
fi
rmdir "$dir/.busy" 2>/dev/null || true
EOF
# With FAKE_CP_MEET=N, a copy of the demo or of the stand-in, once done, waits
# (up to 20 s) until N such copies are done: the runs are then sure to copy at
# the same time, each having looked for the demo before any rename.
cat >"$nosudo/cp" <<'EOF'
#!/bin/bash
"$SYS/cp" "$@" || exit
kind=
for a in "$@"; do
  case $a in
  examples/demo/.) kind=demo ;;
  */tarvix_standin) kind=standin ;;
  esac
done
[ -n "$kind" ] || exit 0
echo "cp $kind" >>"$FAKE/calls"
[ -n "${FAKE_CP_MEET:-}" ] || exit 0
mkdir -p "$FAKE/meet-$kind"
touch "$FAKE/meet-$kind/$$"
for _ in $(seq 200); do
  [ "$(ls "$FAKE/meet-$kind" | wc -l)" -ge "$FAKE_CP_MEET" ] && exit 0
  sleep 0.1
done
EOF
chmod 755 "$bin"/* "$nosudo"/*
cp "$nosudo"/* "$bin"/

tree=$tmp/tree
mkdir -p "$tree/examples"
cp -R "$src/scripts" "$tree/scripts"
cp -R "$src/examples/demo" "$tree/examples/demo"

# reset UID MISSING...: a fresh state, the tree without a build and no demo.
reset() {
  rm -rf -- "$tree/build" "$tmp/data" "$tmp/home" "$fake"/meet-* "$fake/sudo-refuses"
  mkdir -p "$tmp/home"
  echo "$1" >"$fake/uid"
  shift
  printf '%s\n' "$@" >"$fake/missing"
  : >"$fake/calls"
  : >"$fake/launches"
}
# run OUT PATHDIR SCRIPT: runs the tree's SCRIPT, its standard output and error in OUT.out and OUT.err
run() {
  local out=$1 dir=$2 script=$3
  set +e
  env HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" PATH="$dir:$sys" FAKE="$fake" SYS="$sys" \
    FAKE_STANDIN="${FAKE_STANDIN:-1}" FAKE_CP_MEET="${FAKE_CP_MEET:-}" \
    "$tree/scripts/$script" >"$out.out" 2>"$out.err"
  echo $? >"$out.rc"
  set -e
}
calls() { grep -c -- "$1" "$fake/calls" || true; }
demo=$tmp/data/tarvixlauncher/demo

packages() {
  # Neither root nor sudo: one message naming what is missing and the command
  # for root; nothing installed, nothing built, nothing started.
  for script in run.sh test.sh; do
    reset 1000 ninja-build libgtest-dev
    run "$tmp/a" "$nosudo" "$script"
    [ "$(cat "$tmp/a.rc")" = 1 ] || fail "$script without sudo: exit $(cat "$tmp/a.rc"), $(cat "$tmp/a.err")"
    grep -q "missing: ninja-build libgtest-dev$" "$tmp/a.err" ||
      fail "$script does not name the missing packages: $(cat "$tmp/a.err")"
    grep -qxF "  apt-get install --no-install-recommends ninja-build libgtest-dev" "$tmp/a.err" ||
      fail "$script gives no command for root: $(cat "$tmp/a.err")"
    grep -q "not root and has no sudo" "$tmp/a.err" || fail "$script says not why: $(cat "$tmp/a.err")"
    [ ! -s "$fake/calls" ] || fail "$script without sudo ran: $(cat "$fake/calls")"
    [ ! -e "$tree/build" ] || fail "$script without sudo made a build directory"
  done

  # sudo: used, after saying why it may ask for a password; then the build and
  # the launch go on.
  reset 1000 ninja-build libgtest-dev
  run "$tmp/b" "$bin" run.sh
  [ "$(cat "$tmp/b.rc")" = 0 ] || fail "run.sh with sudo: exit $(cat "$tmp/b.rc"), $(cat "$tmp/b.err")"
  grep -q "installing ninja-build libgtest-dev; .*root.*sudo may ask for your password" "$tmp/b.out" ||
    fail "run.sh with sudo says not why: $(cat "$tmp/b.out")"
  grep -q "^apt-get install .*ninja-build libgtest-dev uid=0$" "$fake/calls" ||
    fail "nothing installed through sudo: $(cat "$fake/calls")"
  [ "$(calls '^sudo ')" = 2 ] || fail "sudo not used for both apt-get calls: $(cat "$fake/calls")"
  [ ! -s "$fake/missing" ] || fail "still missing: $(cat "$fake/missing")"
  [ "$(cat "$fake/launches")" = "$demo" ] || fail "with sudo, launched in '$(cat "$fake/launches")'"

  # sudo that refuses: the command for root, and nothing built.
  reset 1000 ninja-build
  touch "$fake/sudo-refuses"
  run "$tmp/c" "$bin" run.sh
  [ "$(cat "$tmp/c.rc")" = 1 ] || fail "refused sudo: exit $(cat "$tmp/c.rc")"
  grep -qxF "  apt-get install --no-install-recommends ninja-build" "$tmp/c.err" ||
    fail "refused sudo gives no command for root: $(cat "$tmp/c.err")"
  [ "$(calls '^cmake')" = 0 ] || fail "built after a refused sudo"

  # Root: apt-get itself, no sudo.
  reset 0 ninja-build
  run "$tmp/d" "$bin" run.sh
  [ "$(cat "$tmp/d.rc")" = 0 ] || fail "root: exit $(cat "$tmp/d.rc"), $(cat "$tmp/d.err")"
  [ "$(calls '^sudo ')" = 0 ] || fail "root used sudo"
  grep -q "^apt-get install .*ninja-build uid=0$" "$fake/calls" || fail "root installed nothing"

  # All there: no word of packages, even without sudo.
  reset 1000
  run "$tmp/e" "$nosudo" run.sh
  [ "$(cat "$tmp/e.rc")" = 0 ] || fail "nothing missing: exit $(cat "$tmp/e.rc"), $(cat "$tmp/e.err")"
  [ "$(calls apt-get)" = 0 ] || fail "apt-get ran with nothing missing"
  ! grep -qi "install" "$tmp/e.out" "$tmp/e.err" || fail "talks of installing: $(cat "$tmp/e.out")"
  echo "packages: ok"
}

# two NAME: two run.sh started at the same moment; both must start the launcher
# in the demo.
two() {
  local name=$1
  rm -f "$tmp/go"
  for i in 1 2; do
    (
      while [ ! -e "$tmp/go" ]; do sleep 0.01; done
      FAKE_CP_MEET=2
      run "$tmp/$name$i" "$nosudo" run.sh
    ) &
  done
  touch "$tmp/go"
  wait
  for i in 1 2; do
    [ "$(cat "$tmp/$name$i.rc")" = 0 ] ||
      fail "$name: run $i: exit $(cat "$tmp/$name$i.rc"): $(cat "$tmp/$name$i.err")"
  done
  [ "$(calls overlap)" = 0 ] || fail "$name: two builds of build/ at once"
  [ "$(cat "$fake/launches")" = "$demo"$'\n'"$demo" ] ||
    fail "$name: launched in $(cat "$fake/launches")"
  [ "$(ls -A "$tmp/data/tarvixlauncher")" = demo ] ||
    fail "$name: left in the data directory: $(ls -A "$tmp/data/tarvixlauncher")"
  [ "$(ls -A "$demo/emulator")" = Tarvix.exe ] ||
    fail "$name: left in emulator/: $(ls -A "$demo/emulator")"
  [ -x "$demo/emulator/Tarvix.exe" ] || fail "$name: the stand-in cannot be run"
  cmp -s "$tree/build/examples/tarvix_standin" "$demo/emulator/Tarvix.exe" ||
    fail "$name: the demo has an old stand-in"
  diff -r -x emulator "$tree/examples/demo" "$demo" >/dev/null || fail "$name: the demo differs"
}

race() {
  # First use: both copy the demo at once; the copy renamed second is dropped.
  reset 1000
  two first
  [ "$(calls 'cp demo')" = 2 ] || fail "the runs did not both copy the demo: $(cat "$fake/calls")"
  [ "$(cat "$tmp/first1.out" "$tmp/first2.out" | grep -c "the demo is in")" = 1 ] ||
    fail "not one demo made: $(cat "$tmp/first1.out" "$tmp/first2.out")"

  # After a rebuild: both renew the stand-in at once.
  : >"$fake/calls"
  : >"$fake/launches"
  rm -rf "$fake"/meet-*
  FAKE_STANDIN=2
  two rebuilt
  [ "$(calls 'cp standin')" = 2 ] || fail "the runs did not both renew the stand-in"
  [ "$(cat "$demo/emulator/Tarvix.exe")" = "stand-in 2" ] || fail "the stand-in was not renewed"
  echo "two run.sh at once: ok"
}

case $what in
packages) packages ;;
race) race ;;
*) fail "unknown part $what" ;;
esac
