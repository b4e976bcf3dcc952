# Debian 12 packages the launcher and its tests need. Sourced by the scripts.
# desktop-file-utils: the install test validates the desktop entry with it.
# libqt6svg6: Qt's SVG icon engine, which draws the application icon.
# clang-format: the test script checks the sources' formatting with it.
TARVIX_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-ipafont-gothic
  qt6-translations-l10n
  libqt6svg6
  desktop-file-utils
  clang-format
)
# The fuzz targets: clang and its libFuzzer and sanitizer runtimes.
TARVIX_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# Installs what is missing, through sudo when not root; silent when all is there.
tarvix_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
