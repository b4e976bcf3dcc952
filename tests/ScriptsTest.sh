#!/usr/bin/env bash
# scripts/run.sh, scripts/test.sh and scripts/package.sh on a copy of the
# scripts and the demo, with stand-ins on PATH for the system's package and
# locale tools, sudo, id, cmake (which "builds" a launcher that records where it
# was started), ctest, Debian's build tools, and cp (which can make two runs
# copy at the same moment). The scripts run in an environment of the test's own,
# so what the machine has or lacks (locales, sudo, HOME, DEB_BUILD_OPTIONS)
# changes nothing, and nothing of the machine is changed.
#   ScriptsTest.sh SOURCE_DIR packages   missing packages: root, sudo, neither
#   ScriptsTest.sh SOURCE_DIR configure  run.sh installs no test tool and makes
#                                        build/ with the tests off; test.sh
#                                        turns them on; either order
#   ScriptsTest.sh SOURCE_DIR package    package.sh makes the locales its tests
#                                        need, unless told nocheck
#   ScriptsTest.sh SOURCE_DIR race       two run.sh at once, on first use and
#                                        after a rebuild
#   ScriptsTest.sh SOURCE_DIR anywhere   packages, configure and package again
#                                        on a machine whose own tools all fail,
#                                        in an odd environment
set -euo pipefail
src=$1
what=$2
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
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
# locales-missing (locales not made), uid, calls (one line a call), launches
# (the directory each launch started in), etc (what was written below /etc).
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
# of the same directory while one is running is noted as "overlap". Configuring
# the tree keeps its options in the cache as CMake does (the tests and the
# benchmarks on unless -D says otherwise), and fails as find_package(REQUIRED)
# would when they are on and their library is missing.
cat >"$nosudo/cmake" <<'EOF'
#!/bin/bash
source= dir=
if [ "$1" = --build ]; then dir=$2; else
  a=("$@")
  for ((i = 0; i + 1 < ${#a[@]}; i++)); do
    case ${a[i]} in
    -S) source=${a[i + 1]} ;;
    -B) dir=${a[i + 1]} ;;
    esac
  done
fi
mkdir -p "$dir"
mkdir "$dir/.busy" 2>/dev/null || echo overlap >>"$FAKE/calls"
echo "cmake $*" >>"$FAKE/calls"
cache=$dir/CMakeCache.txt
if [ "$1" != --build ] && [ "$source" = . ]; then
  [ -f "$cache" ] || printf '%s\n' TARVIX_BUILD_TESTS:BOOL=ON TARVIX_BUILD_BENCH:BOOL=ON >"$cache"
  for a; do
    case $a in
    -DTARVIX_BUILD_*=*)
      name=${a#-D}
      name=${name%%=*}
      { grep -v "^$name:" "$cache" || true; } >"$cache.new"
      echo "$name:BOOL=${a#*=}" >>"$cache.new"
      mv "$cache.new" "$cache"
      ;;
    esac
  done
  for need in TESTS:libgtest-dev BENCH:libbenchmark-dev; do
    if grep -qx "TARVIX_BUILD_${need%%:*}:BOOL=ON" "$cache" &&
      grep -qxF "${need#*:}" "$FAKE/missing"; then
      echo "CMake Error: the library of ${need#*:} is not found" >&2
      rmdir "$dir/.busy"
      exit 1
    fi
  done
fi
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
  touch "$cache"
fi
rmdir "$dir/.busy" 2>/dev/null || true
EOF
cat >"$nosudo/ctest" <<'EOF'
#!/bin/bash
echo "ctest $*" >>"$FAKE/calls"
EOF
# LC_ALL=NAME locale charmap: UTF-8 for a locale that is made, else what glibc
# says of one that is not. locale-gen, as root, makes them all.
cat >"$nosudo/locale" <<'EOF'
#!/bin/bash
[ "$*" = charmap ] || exec "$SYS/locale" "$@"
if grep -qxF -- "${LC_ALL:-}" "$FAKE/locales-missing"; then echo ANSI_X3.4-1968; else echo UTF-8; fi
EOF
cat >"$nosudo/locale-gen" <<'EOF'
#!/bin/bash
echo "locale-gen $* uid=$(id -u)" >>"$FAKE/calls"
[ "$(id -u)" = 0 ] || { echo "locale-gen: not root" >&2; exit 1; }
: >"$FAKE/locales-missing"
EOF
# What is written below /etc goes to $FAKE/etc, and needs root, as on the machine.
cat >"$nosudo/tee" <<'EOF'
#!/bin/bash
for a; do
  case $a in
  /etc/*)
    echo "tee $* uid=$(id -u)" >>"$FAKE/calls"
    [ "$(id -u)" = 0 ] || { echo "tee: $a: Permission denied" >&2; exit 1; }
    cat >>"$FAKE/etc"
    exit 0
    ;;
  esac
done
exec "$SYS/tee" "$@"
EOF
# Debian's build tools: dpkg-buildpackage notes the options it got and the
# locales not made when it starts, and leaves a package beside the source.
cat >"$nosudo/dpkg-buildpackage" <<'EOF'
#!/bin/bash
echo "dpkg-buildpackage $* DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-}" \
  "locales-missing=$(tr '\n' ' ' <"$FAKE/locales-missing")" >>"$FAKE/calls"
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' debian/changelog)
touch "../tarvixlauncher_${version}_amd64.deb" "../tarvixlauncher_${version}_amd64.changes"
EOF
cat >"$nosudo/dpkg-architecture" <<'EOF'
#!/bin/bash
echo amd64
EOF
cat >"$nosudo/lintian" <<'EOF'
#!/bin/bash
echo "lintian $*" >>"$FAKE/calls"
EOF
cat >"$nosudo/git" <<'EOF'
#!/bin/bash
echo "fatal: not a git repository" >&2
exit 128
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
cp -R "$src/debian" "$tree/debian"
cp "$src/CMakeLists.txt" "$tree/"
version=$(sed -n 's/^project(TarvixLauncher VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$tree/CMakeLists.txt")

# reset UID MISSING...: a fresh state, the tree without builds and no demo;
# every locale is made.
reset() {
  rm -rf -- "$tree/build" "$tree/build-asan" "$tree/build-fuzz" "$tmp/data" "${tmp:?}/home" \
    "$fake"/meet-* "$fake/sudo-refuses"
  mkdir -p "$tmp/home"
  echo "$1" >"$fake/uid"
  shift
  printf '%s\n' "$@" >"$fake/missing"
  : >"$fake/locales-missing"
  : >"$fake/calls"
  : >"$fake/launches"
  : >"$fake/etc"
}
# run OUT PATHDIR SCRIPT: runs the tree's SCRIPT, its standard output and error
# in OUT.out and OUT.err. Nothing of the test's own environment is passed on;
# DEB_BUILD_OPTIONS is $deb_build_options.
deb_build_options=
run() {
  local out=$1 dir=$2 script=$3
  set +e
  env -i HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" PATH="$dir:$sys" FAKE="$fake" SYS="$sys" \
    FAKE_STANDIN="${FAKE_STANDIN:-1}" FAKE_CP_MEET="${FAKE_CP_MEET:-}" \
    ${deb_build_options:+DEB_BUILD_OPTIONS="$deb_build_options"} \
    "$tree/scripts/$script" >"$out.out" 2>"$out.err"
  echo $? >"$out.rc"
  set -e
}
calls() { grep -c -- "$1" "$fake/calls" || true; }
# ran OUT WHAT: OUT's script exited 0, else the test fails saying WHAT.
ran() { [ "$(cat "$1.rc")" = 0 ] || fail "$2: exit $(cat "$1.rc"), $(cat "$1.err")"; }
demo=$tmp/data/tarvixlauncher/demo

packages() {
  # Neither root nor sudo: one message naming what is missing and the command
  # for root; nothing installed, nothing built, nothing started.
  for script in run.sh test.sh; do
    reset 1000 ninja-build qt6-base-dev
    run "$tmp/a" "$nosudo" "$script"
    [ "$(cat "$tmp/a.rc")" = 1 ] || fail "$script without sudo: exit $(cat "$tmp/a.rc"), $(cat "$tmp/a.err")"
    grep -q "missing: ninja-build qt6-base-dev$" "$tmp/a.err" ||
      fail "$script does not name the missing packages: $(cat "$tmp/a.err")"
    grep -qxF "  apt-get install --no-install-recommends ninja-build qt6-base-dev" "$tmp/a.err" ||
      fail "$script gives no command for root: $(cat "$tmp/a.err")"
    grep -q "not root and has no sudo" "$tmp/a.err" || fail "$script says not why: $(cat "$tmp/a.err")"
    [ ! -s "$fake/calls" ] || fail "$script without sudo ran: $(cat "$fake/calls")"
    [ ! -e "$tree/build" ] || fail "$script without sudo made a build directory"
  done

  # sudo: used, after saying why it may ask for a password; then the build and
  # the launch go on.
  reset 1000 ninja-build qt6-base-dev
  run "$tmp/b" "$bin" run.sh
  [ "$(cat "$tmp/b.rc")" = 0 ] || fail "run.sh with sudo: exit $(cat "$tmp/b.rc"), $(cat "$tmp/b.err")"
  grep -q "installing ninja-build qt6-base-dev; .*root.*sudo may ask for your password" "$tmp/b.out" ||
    fail "run.sh with sudo says not why: $(cat "$tmp/b.out")"
  grep -q "^apt-get install .*ninja-build qt6-base-dev uid=0$" "$fake/calls" ||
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

# options TESTS BENCH WHEN: build/ is configured with the tests and the
# benchmarks ON or OFF.
options() {
  local cache=$tree/build/CMakeCache.txt
  if ! grep -qx "TARVIX_BUILD_TESTS:BOOL=$1" "$cache" || ! grep -qx "TARVIX_BUILD_BENCH:BOOL=$2" "$cache"; then
    fail "$3: build/ has $(grep TARVIX_BUILD_ "$cache" | tr '\n' ' ')instead of tests $1, benchmarks $2"
  fi
}

configure() {
  # The test tools: GoogleTest, Google Benchmark, clang-format, desktop-file-utils,
  # Qt's private headers and the accessibility session's AT-SPI, pyatspi and D-Bus.
  local tools=(libgtest-dev libgmock-dev libbenchmark-dev clang-format desktop-file-utils
    qt6-base-private-dev at-spi2-core python3-pyatspi dbus)
  local targets='--target tarvixlauncher tarvix_standin'

  # run.sh on a fresh machine: it installs what the launcher needs and no test
  # tool, makes build/ with the tests and the benchmarks off, and builds only
  # what it starts.
  reset 1000 ninja-build "${tools[@]}"
  run "$tmp/r1" "$bin" run.sh
  ran "$tmp/r1" "run.sh on a fresh machine"
  grep -qx "apt-get install -y -q --no-install-recommends ninja-build uid=0" "$fake/calls" ||
    fail "run.sh did not install ninja-build alone: $(cat "$fake/calls")"
  [ "$(cat "$fake/missing")" = "$(printf '%s\n' "${tools[@]}")" ] ||
    fail "run.sh installed test tools: $(cat "$fake/calls")"
  options OFF OFF "run.sh on a fresh machine"
  ! grep '^cmake --build' "$fake/calls" | grep -vq -- " build $targets$" ||
    fail "run.sh built more than it starts: $(cat "$fake/calls")"
  [ "$(cat "$fake/launches")" = "$demo" ] || fail "run.sh launched in '$(cat "$fake/launches")'"

  # test.sh next, in the same build/: its tools installed, the tests and the
  # benchmarks on, and run.
  : >"$fake/calls"
  run "$tmp/t1" "$bin" test.sh
  ran "$tmp/t1" "test.sh after run.sh"
  [ ! -s "$fake/missing" ] || fail "test.sh left missing: $(cat "$fake/missing")"
  options ON ON "test.sh after run.sh"
  grep -q "^ctest --test-dir build " "$fake/calls" || fail "test.sh ran no tests: $(cat "$fake/calls")"

  # run.sh after test.sh leaves the tests on, installing nothing.
  : >"$fake/calls"
  run "$tmp/r2" "$bin" run.sh
  ran "$tmp/r2" "run.sh after test.sh"
  options ON ON "run.sh after test.sh"
  [ "$(calls apt-get)" = 0 ] || fail "run.sh after test.sh installed: $(cat "$fake/calls")"
  ! grep '^cmake --build' "$fake/calls" | grep -vq -- " build $targets$" ||
    fail "run.sh after test.sh built more than it starts: $(cat "$fake/calls")"

  # The test libraries removed since: build/ with the tests on could not be
  # configured, so run.sh turns them off, installing none of them; test.sh
  # turns them on again.
  printf '%s\n' libgtest-dev libbenchmark-dev >"$fake/missing"
  run "$tmp/r3" "$bin" run.sh
  ran "$tmp/r3" "run.sh without the test libraries"
  [ "$(cat "$fake/missing")" = $'libgtest-dev\nlibbenchmark-dev' ] ||
    fail "run.sh installed test tools: $(cat "$fake/calls")"
  options OFF OFF "run.sh without the test libraries"
  run "$tmp/t2" "$bin" test.sh
  ran "$tmp/t2" "test.sh after that"
  options ON ON "test.sh after that"
  echo "configure: ok"
}

package() {
  local deb=$tree/build/package/tarvixlauncher_${version}_amd64.deb build
  # A normal user with sudo, the tests' locales not made: package.sh installs
  # locales and makes them, as root through sudo, before the build.
  reset 1000 locales
  printf '%s\n' ja_JP.UTF-8 en_US.UTF-8 >"$fake/locales-missing"
  run "$tmp/p1" "$bin" package.sh
  ran "$tmp/p1" "package.sh"
  grep -q "^apt-get install .* locales uid=0$" "$fake/calls" ||
    fail "package.sh did not install locales: $(cat "$fake/calls")"
  grep -q "^locale-gen .*uid=0$" "$fake/calls" || fail "package.sh made no locale: $(cat "$fake/calls")"
  build=$(grep '^dpkg-buildpackage ' "$fake/calls") || fail "no dpkg-buildpackage: $(cat "$fake/calls")"
  [[ $build == *"locales-missing=" ]] || fail "built without the tests' locales: $build"
  [ "$(tail -n 1 "$tmp/p1.out")" = "$deb" ] ||
    fail "package.sh's last line is not $deb: $(tail -n 1 "$tmp/p1.out")"

  # nocheck: no test runs, so no locale is made and locales is not installed.
  reset 1000 locales
  printf '%s\n' ja_JP.UTF-8 en_US.UTF-8 >"$fake/locales-missing"
  deb_build_options=nocheck
  run "$tmp/p2" "$bin" package.sh
  deb_build_options=
  ran "$tmp/p2" "package.sh with nocheck"
  [ "$(calls '^locale-gen')" = 0 ] || fail "nocheck made locales: $(cat "$fake/calls")"
  grep -qxF locales "$fake/missing" || fail "nocheck installed locales: $(cat "$fake/calls")"
  grep -q "^dpkg-buildpackage .* DEB_BUILD_OPTIONS=nocheck locales-missing=" "$fake/calls" ||
    fail "nocheck not passed on: $(cat "$fake/calls")"
  echo "package: ok"
}

# The parts above on a machine whose own package, locale and build tools all
# fail and are noted if reached (sudo among them, on PATH: removed from the
# stand-ins' PATH, it is not), with no locale made, a home that is not there,
# a relative XDG_DATA_HOME and DEB_BUILD_OPTIONS=nocheck, as a package build
# or a CI runner may have.
anywhere() {
  local machine=$tmp/machine reached=$tmp/reached p part
  mkdir -p "$machine" "$tmp/no-locales"
  : >"$reached"
  for p in sudo apt-get apt dpkg-query locale locale-gen cmake ctest dpkg-buildpackage \
    dpkg-architecture lintian git; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$p" "$reached" >"$machine/$p"
    chmod 755 "$machine/$p"
  done
  for part in packages configure package; do
    env -i PATH="$machine:$PATH" HOME=/nonexistent XDG_DATA_HOME=relative LANG=ja_JP.UTF-8 \
      LC_ALL=ja_JP.UTF-8 LOCPATH="$tmp/no-locales" DEB_BUILD_OPTIONS="nocheck parallel=1" \
      bash "$self" "$src" "$part" >"$tmp/anywhere.out" 2>&1 ||
      fail "$part on that machine: $(cat "$tmp/anywhere.out")"
  done
  [ ! -s "$reached" ] || fail "the scripts reached the machine's own tools: $(cat "$reached")"
  echo "on a machine whose own tools fail, in an odd environment: ok"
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
configure) configure ;;
package) package ;;
race) race ;;
anywhere) anywhere ;;
*) fail "unknown part $what" ;;
esac
