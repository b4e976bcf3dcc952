#!/usr/bin/env bash
# Installs what is missing, builds into build/, and runs every test.
# Extra arguments go to CMake (for example -DTARVIX_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
tarvix_install_packages "${TARVIX_PACKAGES[@]}"

cmake -S . -B build -G Ninja "$@"
cmake --build build
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$(nproc)"
