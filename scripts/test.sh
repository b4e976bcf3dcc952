#!/usr/bin/env bash
# Installs what is missing, builds into build/, and runs every test.
# Extra arguments go to CMake (for example -DTARVIX_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
tarvix_install_packages "${TARVIX_PACKAGES[@]}"

# An existing build directory keeps the generator it was made with.
generator=()
[ -f build/CMakeCache.txt ] || generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" "$@"
cmake --build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)"
