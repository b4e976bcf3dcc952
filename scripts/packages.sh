# Debian 12 packages the scripts install. Sourced by the scripts.
# What building and running the launcher and the demo's stand-in need
# (scripts/run.sh installs these and no more):
# libqt6svg6: Qt's SVG icon engine, which draws the application icon.
# qt6-wayland: Qt's Wayland platform, so the launcher runs natively in a
# Wayland session (without it only X11, through Xwayland).
# locales: makes the locale a Windows emulator runs in under Wine.
TARVIX_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  fonts-ipafont-gothic
  qt6-translations-l10n
  libqt6svg6
  qt6-wayland
  locales
)
# What the tests and the benchmarks add (scripts/test.sh):
# desktop-file-utils: the install test validates the desktop entry with it.
# clang-format: the test script checks the sources' formatting with it.
# qt6-base-private-dev: the window tests switch Qt's accessibility on, on the
# offscreen platform, through its private interface.
# at-spi2-core, python3-pyatspi, dbus: the accessibility session test reads
# what a screen reader hears over AT-SPI, in a D-Bus session of its own.
TARVIX_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  desktop-file-utils
  clang-format
  qt6-base-private-dev
  at-spi2-core python3-pyatspi dbus
)
# The fuzz targets: clang and its libFuzzer and sanitizer runtimes.
TARVIX_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The Wine tests: Wine, and mingw-w64's C compiler for the Windows programs
# they start.
TARVIX_WINE_TEST_PACKAGES=(wine gcc-mingw-w64-x86-64-win32)
# The session test: an X server (Xvfb) whose work area xprop sets, and a Wayland
# compositor (weston) to run the launcher in.
TARVIX_SESSION_TEST_PACKAGES=(xvfb x11-utils weston)
# The locale a Windows emulator runs in under Wine (platform/Wine.h); the tests
# also start it from a UTF-8 desktop locale.
TARVIX_LOCALES=(ja_JP.UTF-8)
TARVIX_TEST_LOCALES=(en_US.UTF-8)

# Prints, one a line, those of the named packages that are not installed.
tarvix_missing_packages() {
  local p
  for p in "$@"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != 'install ok installed' ]; then
      echo "$p"
    fi
  done
}

# Installs what is missing with apt-get: as root directly, else through sudo;
# silent when all is there. Without root or sudo it installs nothing, names what
# is missing and the command for root, and fails, rather than leave a build to
# stop later on a missing header or program.
tarvix_install_packages() {
  local missing=()
  mapfile -t missing < <(tarvix_missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  local me=${0##*/}
  local command="apt-get install --no-install-recommends ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -eq 0 ]; then
    echo "$me: installing ${missing[*]}"
  elif command -v sudo >/dev/null; then
    echo "$me: installing ${missing[*]}; packages are installed as root, so sudo may ask for your password"
    sudo=(sudo)
  else
    printf '%s: these Debian packages are missing: %s\n%s\n  %s\n' "$me" "${missing[*]}" \
      "Installing them needs root, and this user is not root and has no sudo. As root, run:" \
      "$command" >&2
    return 1
  fi
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q ||
    ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      --no-install-recommends "${missing[@]}"; then
    printf '%s: apt-get did not install %s (see above). When that is mended, run as root:\n  %s\n' \
      "$me" "${missing[*]}" "$command" >&2
    return 1
  fi
}

# Locales, each named as language_TERRITORY.UTF-8, made when missing: they are
# listed in /etc/locale.gen (which locales exist, not which one is in use) and
# locale-gen --keep-existing makes the ones not there yet. The system's and the
# user's own locale settings stay as they are. Needs the locales package.
tarvix_provide_locales() {
  local missing=()
  local l
  for l in "$@"; do
    [ "$(LC_ALL=$l locale charmap 2>/dev/null)" = UTF-8 ] || missing+=("$l")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing locales: ${missing[*]}. As root, run:" >&2
      echo "  printf '%s UTF-8\\n' ${missing[*]} >> /etc/locale.gen && locale-gen --keep-existing" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  if [ ${#sudo[@]} -eq 0 ]; then
    echo "Generating locales: ${missing[*]}"
  else
    echo "Generating locales: ${missing[*]} (through sudo: it writes /etc/locale.gen and /usr/lib/locale)"
  fi
  for l in "${missing[@]}"; do
    grep -qsx "$l UTF-8" /etc/locale.gen ||
      printf '%s UTF-8\n' "$l" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${sudo[@]}" locale-gen --keep-existing
}
