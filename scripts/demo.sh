#!/usr/bin/env bash
# Quick start: installs what is missing, builds, and plays the cartoon with
# KOLOBROD (a key in its window ends it once the show is over).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
install_missing_packages "${PACKAGES[@]}"
build build
cd build/bin
./KOLOBROD
