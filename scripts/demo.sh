#!/usr/bin/env bash
# Quick start: installs what the cartoon needs, builds it, and plays it with
# KOLOBROD in a window (a key in its window ends it once the show is over).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The cartoon plays in a window, and there is no display here." >&2
  echo "Run this on a desktop, or set DISPLAY to an X display you can see (DISPLAY=:0)." >&2
  exit 1
fi
install_missing_packages "${DEMO_PACKAGES[@]}"
cmake --preset native -B build-demo -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target KOLOBROD
echo "The show lasts about 35 seconds; then press a key in its window to end it."
cd build-demo/bin
./KOLOBROD
