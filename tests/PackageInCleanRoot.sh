#!/usr/bin/env bash
# The Debian package on a fresh Debian 12, checked by hand (it takes minutes and
# needs root and Debian's archive, so ./scripts/test.sh does not run it):
#
#   tests/PackageInCleanRoot.sh
#
# In a minimal root made by debootstrap, a normal user with sudo runs
# ./scripts/package.sh with a bare environment (HOME and PATH only); it installs
# what it needs and builds the package (running the tests and lintian);
# desktop-file-validate and appstreamcli check the entry and the metainfo it
# holds. In a second fresh root, apt installs the .deb with what it depends on;
# tarvixlauncher --version prints CMake's project version; the menu entry's
# command, run as a normal user on Qt's offscreen platform, copies the demo and
# paints its filled list; apt remove and apt purge leave the user's files and
# nothing of the package in /usr. In a third, ./scripts/run.sh, as a normal user
# with sudo and no display, builds the launcher and installs none of the test
# tools.
#
# Works in build/cleanroot/ of the tree. The debootstrapped root is kept there
# (base/) and copied for each run; remove it to start from a new one.
# DEB_BUILD_OPTIONS is passed on to the build (for example parallel=4), and
# CMAKE_BUILD_PARALLEL_LEVEL to run.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$(pwd)

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    echo "PackageInCleanRoot.sh: debootstrap and chroot need root; asking sudo."
    exec sudo -- "$0" "$@"
  fi
  echo "PackageInCleanRoot.sh: debootstrap and chroot need root: run it as root." >&2
  exit 1
fi
source scripts/packages.sh
tarvix_install_packages debootstrap

work=$tree/build/cleanroot
base=$work/base
mkdir -p -- "$work"
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount -l -- "$m" 2>/dev/null || true; done
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

if [ ! -x "$base/usr/bin/apt-get" ]; then
  step "debootstrap: a minimal Debian 12 in $base"
  rm -rf --one-file-system -- "$base" "$base.new"
  debootstrap --variant=minbase bookworm "$base.new"
  mv -T -- "$base.new" "$base"
fi

# fresh NAME: a copy of the base root, with the host's name service and /proc.
fresh() {
  local r=$work/$1
  [ ! -d "$r/proc/self" ] || umount -l -- "$r/proc"
  rm -rf --one-file-system -- "$r"
  cp -a -- "$base" "$r"
  cp -L -- /etc/resolv.conf "$r/etc/resolv.conf"
  mount -t proc proc "$r/proc"
  mounted+=("$r/proc")
}
# inroot NAME COMMAND...: COMMAND as root in that root, with a clean environment.
inroot() {
  local r=$work/$1
  shift
  chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive ${DEB_BUILD_OPTIONS:+DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS"} "$@"
}

# user NAME: the user "builder" in that root, with sudo that asks for no
# password, and a copy of the tree in its home.
user() {
  local r=$work/$1
  inroot "$1" apt-get update -q >/dev/null
  inroot "$1" apt-get install -y -q --no-install-recommends sudo >/dev/null
  inroot "$1" useradd --create-home --shell /bin/bash builder
  echo 'builder ALL=(ALL) NOPASSWD: ALL' >"$r/etc/sudoers.d/builder"
  chmod 440 "$r/etc/sudoers.d/builder"
  mkdir -p -- "$r/home/builder/tarvixlauncher"
  tar -C "$tree" --anchored --exclude=./.git --exclude=./build --exclude='./build-*' \
    --exclude=./.cache -cf - . | tar -C "$r/home/builder/tarvixlauncher" -xf -
  inroot "$1" chown -R builder:builder /home/builder
}
# asuser NAME COMMAND: COMMAND (a shell command) as builder in the tree's copy,
# with HOME and PATH alone in the environment, as a fresh login would have
# (and DEB_BUILD_OPTIONS and CMAKE_BUILD_PARALLEL_LEVEL when set).
asuser() {
  chroot "$work/$1" /usr/bin/env -i HOME=/home/builder PATH=/usr/local/bin:/usr/bin:/bin \
    ${DEB_BUILD_OPTIONS:+DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS"} \
    ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL"} \
    setpriv --reuid=builder --regid=builder --init-groups \
    /bin/bash -c "cd /home/builder/tarvixlauncher && $2"
}

version=$(sed -n 's/^project(TarvixLauncher VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

step "build: ./scripts/package.sh in a fresh root, as a user with sudo"
fresh build-root
user build-root
asuser build-root ./scripts/package.sh 2>&1 | tee "$work/build.log"
deb_inside=$(tail -n 1 "$work/build.log")
deb=$work/build-root$deb_inside
[ -f "$deb" ] || fail "package.sh did not end with the path of a .deb: $deb_inside"
echo "$deb_inside" | grep -qF "_${version}_" || fail "the package's name lacks $version"

step "the package's files, checked"
inroot build-root apt-get install -y -q --no-install-recommends desktop-file-utils appstream >/dev/null
inroot build-root bash -euc '
  rm -rf /tmp/x && dpkg-deb -x "$1" /tmp/x
  desktop-file-validate /tmp/x/usr/share/applications/tarvixlauncher.desktop &&
    echo "desktop-file-validate: clean"
  appstreamcli validate --no-net /tmp/x/usr/share/metainfo/org.example.tarvixlauncher.metainfo.xml
  echo "lintian (with -I --pedantic --show-overrides):"
  lintian -I --pedantic --show-overrides "$1" 2>&1 | grep -v "^running with root" || true
' - "$deb_inside" | tee "$work/checks.log"

step "install: apt install of the .deb in another fresh root"
fresh install-root
cp -- "$deb" "$work/install-root/root/"
name=$(basename -- "$deb")
inroot install-root apt-get update -q >/dev/null
before=$(inroot install-root dpkg-query -W -f='${Package}\n' | sort)
inroot install-root sh -c "cd /root && apt-get install -y -q ./$name" >"$work/install.log" 2>&1 || {
  tail -n 20 "$work/install.log"
  fail "apt install of $name failed"
}
grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$work/install.log" || true
after=$(inroot install-root dpkg-query -W -f='${Package}\n' | sort)
pulled=$(comm -13 <(echo "$before") <(echo "$after") | grep -vx tarvixlauncher | wc -l)
echo "apt pulled $pulled packages besides tarvixlauncher"
files=$(inroot install-root dpkg -L tarvixlauncher)

got=$(inroot install-root tarvixlauncher --version)
[ "$got" = "TarvixLauncher $version" ] || fail "--version printed '$got', not 'TarvixLauncher $version'"
echo "tarvixlauncher --version: $got"

step "the menu entry's command, as a normal user, offscreen"
exec_line=$(sed -n 's/^Exec=//p' "$work/install-root/usr/share/applications/tarvixlauncher.desktop")
[ "$exec_line" = '"/usr/bin/tarvixlauncher-user"' ] || fail "unexpected Exec=$exec_line"
inroot install-root bash -euc '
  home=/home/player
  mkdir -p "$home" && chown 1000:1000 "$home"
  rm -f /tmp/painted && mkfifo /tmp/painted && chmod 666 /tmp/painted
  # The launcher writes a byte to TARVIX_BENCH_PAINTED_FD once its filled list
  # has painted.
  env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    TARVIX_BENCH_PAINTED_FD=3 setpriv --reuid=1000 --regid=1000 --clear-groups \
    /usr/bin/tarvixlauncher-user 3>/tmp/painted &
  pid=$!
  byte=$(timeout 60 head -c 1 /tmp/painted | od -An -tx1) || true
  cwd=$(readlink "/proc/$pid/cwd" || true)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$byte" ] || { echo "FAIL: the list never painted" >&2; exit 1; }
  demo=$home/.local/share/tarvixlauncher/demo
  [ "$cwd" = "$demo" ] || { echo "FAIL: the launcher ran in $cwd, not $demo" >&2; exit 1; }
  cmp /usr/share/tarvixlauncher/demo/QVT.CSV "$demo/QVT.CSV"
  [ "$(stat -c %u "$demo/QVT.CSV")" = 1000 ] || { echo "FAIL: the copy is not the user'\''s" >&2; exit 1; }
  [ -x "$demo/emulator/Tarvix.exe" ] || { echo "FAIL: no stand-in in the copy" >&2; exit 1; }
  echo "the launcher painted the demo list in $cwd"
'

step "remove, then install again and purge"
# gone: nothing of the package is left, and the user's files are as they were.
gone() {
  local status f stray left=()
  status=$(inroot install-root dpkg-query -W -f='${Status}' tarvixlauncher 2>/dev/null || true)
  case $status in
  *" installed" | *config-files*) fail "tarvixlauncher is still there after $1: $status" ;;
  esac
  [ "$(inroot install-root find /home/player -type f | sort)" = "$user_files" ] ||
    fail "the user's files changed at $1"
  while IFS= read -r f; do
    [ "$f" != /. ] || continue
    [ -e "$work/install-root$f" ] || [ -L "$work/install-root$f" ] || continue
    # A directory other packages own stays, as it should.
    if [ -d "$work/install-root$f" ] && [ ! -L "$work/install-root$f" ] &&
      inroot install-root dpkg-query -S "$f" >/dev/null 2>&1; then
      continue
    fi
    left+=("$f")
  done <<<"$files"
  [ ${#left[@]} -eq 0 ] || fail "left after $1: ${left[*]}"
  stray=$(inroot install-root find /usr /etc /var/lib/dpkg/info -name '*tarvix*')
  [ -z "$stray" ] || fail "left after $1: $stray"
  echo "apt $1 left nothing of the package; the user's $(echo "$user_files" | wc -l) files stay"
}
user_files=$(inroot install-root find /home/player -type f | sort)
inroot install-root apt-get remove -y -q tarvixlauncher >/dev/null
gone remove
inroot install-root sh -c "cd /root && apt-get install -y -q ./$name" >/dev/null 2>&1 ||
  fail "the second apt install of $name failed"
inroot install-root apt-get purge -y -q tarvixlauncher >/dev/null
gone purge

step "run.sh in a third fresh root, as a user with sudo, without a display"
fresh run-root
user run-root
inroot run-root dpkg-query -W -f='${Package}\n' | sort >"$work/run-before"
asuser run-root ./scripts/run.sh >"$work/run.log" 2>&1 && fail "run.sh started a window without a display"
tail -n 3 "$work/run.log"
[ -x "$work/run-root/home/builder/tarvixlauncher/build/ui/tarvixlauncher" ] ||
  fail "run.sh built no launcher: $(tail -n 20 "$work/run.log")"
grep -q "there is no display" "$work/run.log" || fail "run.sh did not end at the display: $(tail -n 20 "$work/run.log")"
inroot run-root dpkg-query -W -f='${Package}\n' | sort >"$work/run-after"
run_pulled=$(comm -13 "$work/run-before" "$work/run-after")
echo "run.sh installed $(echo "$run_pulled" | wc -l) packages"
test_tools=$(printf '%s\n' "${TARVIX_TEST_PACKAGES[@]}" "${TARVIX_FUZZ_PACKAGES[@]}" \
  "${TARVIX_WINE_TEST_PACKAGES[@]}" "${TARVIX_SESSION_TEST_PACKAGES[@]}" | sort)
stray=$(comm -12 <(echo "$run_pulled") <(echo "$test_tools"))
[ -z "$stray" ] || fail "run.sh installed test tools: $stray"
echo "run.sh installed none of the test tools"

step "figures"
echo "package: $name, $(stat -c %s "$deb") bytes, Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "apt pulled $pulled packages into a minimal root"
echo "run.sh installed $(echo "$run_pulled" | wc -l) packages into a minimal root"
cleanup
mounted=()
rm -rf --one-file-system -- "$work/build-root" "$work/install-root" "$work/run-root"
echo "clean-root check: ok"
