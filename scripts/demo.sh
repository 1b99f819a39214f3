#!/usr/bin/env bash
# Quick start: installs what is missing, builds, and shows the sample picture
# with GLYADELO (press a key in its window to end it).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
install_missing_packages "${PACKAGES[@]}"
build build
cd build/bin
./GLYADELO SAMPLE.BMN
