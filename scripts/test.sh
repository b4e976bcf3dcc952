#!/usr/bin/env bash
# What CI runs. Installs what is missing, then:
#  1. checks that every source is formatted as .clang-format says (the fix:
#     cmake --build build --target format), builds into build/ and runs every
#     test;
#  2. builds into build-asan/ with AddressSanitizer and UBSan and runs every
#     test again, the window tests included;
#  3. builds the fuzz targets into build-fuzz/ with clang and runs each for a
#     few seconds (TARVIX_FUZZ_SECONDS, default 5).
# Extra arguments go to CMake for the first two (for example -DTARVIX_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/lock.sh
tarvix_install_packages "${TARVIX_PACKAGES[@]}" "${TARVIX_TEST_PACKAGES[@]}" \
  "${TARVIX_FUZZ_PACKAGES[@]}" "${TARVIX_WINE_TEST_PACKAGES[@]}" "${TARVIX_SESSION_TEST_PACKAGES[@]}"
tarvix_provide_locales "${TARVIX_LOCALES[@]}" "${TARVIX_TEST_LOCALES[@]}"

# An existing build directory keeps the generator it was made with.
configure() {
  local dir=$1
  shift
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$dir" "${generator[@]}" "$@"
}
# Another build of the same directory (a run.sh, say) is waited for.
configure_and_build() {
  configure "$@"
  cmake --build "$1"
}

# Formatting is checked before the build, so a drift fails at once.
check_and_build() {
  configure "$@"
  cmake --build "$1" --target format-check
  cmake --build "$1"
}
# build/ is run.sh's too, which makes it with the tests and benchmarks off.
tarvix_locked build check_and_build build -DTARVIX_BUILD_TESTS=ON -DTARVIX_BUILD_BENCH=ON "$@"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)"

# The benchmarks are no test; their sanitized build would only cost time.
tarvix_locked build-asan configure_and_build build-asan -DTARVIX_SANITIZE=ON \
  -DTARVIX_BUILD_TESTS=ON -DTARVIX_BUILD_BENCH=OFF "$@"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j "$(nproc)"

scripts/fuzz.sh "${TARVIX_FUZZ_SECONDS:-5}"
