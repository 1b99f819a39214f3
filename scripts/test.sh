#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and
# end-to-end tests (in an Xvfb display), the page in headless Chromium and Firefox ESR, the same
# native tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
install_missing_packages "${PACKAGES[@]}" "${WEB_PACKAGES[@]}"

FUZZ_SECONDS=${FUZZ_SECONDS:-20}

# A private X display for the window tests.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$display_file")"
unset WAYLAND_DISPLAY

echo "== build and test"
build native
ctest --preset native -j "$(nproc)"

echo "== the page, built with Emscripten, in the system's Chromium and Firefox ESR"
build_web
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
# One file at a time: the real-time show is measured on a quiet machine.
(cd tests/browser && node --test --test-concurrency=1)
(cd tests/browser && PAGE_BROWSER=firefox node --test --test-concurrency=1)

echo "== the Debian package, unpacked into a throwaway root"
bash tests/installed_package.sh build

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build sanitize
ctest --preset sanitize -j "$(nproc)"

echo "== fuzz for ${FUZZ_SECONDS} s each"
export FUZZ_SECONDS
build fuzz
ctest --preset fuzz -j 2
