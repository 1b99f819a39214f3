#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and
# end-to-end tests (in an Xvfb display), the page in headless Chromium, the same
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
build build
ctest --test-dir build --output-on-failure -j "$(nproc)"

echo "== the page, built with Emscripten, in the system's Chromium"
build_web build build-web
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
# One file at a time: the real-time show is measured on a quiet machine.
(cd tests/browser && node --test --test-concurrency=1)

echo "== the Debian package, unpacked into a throwaway root"
bash tests/installed_package.sh build

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build build-sanitize -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"

echo "== fuzz for ${FUZZ_SECONDS} s each"
build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DSANITIZE=ON -DFUZZ=ON -DBUILD_BENCHMARKS=OFF
fuzzers=(fuzz_view_decoder fuzz_exporter fuzz_number_reader fuzz_key_decoder fuzz_utf8_decoder
         fuzz_row_encoder fuzz_driver_file)
# Pictures of more than one of the viewer's read blocks (30 KB), to start the
# picture fuzzers from: the sample, and the converters' output of random pixels.
seeds=$(mktemp -d)
cp build/bin/SAMPLE.BMN "$seeds/"
head -c $((118 + 256 * 400 / 2)) /dev/urandom >"$seeds/R1.BMP"
head -c $((118 + 384 * 120 / 2)) /dev/urandom >"$seeds/R3.BMP"
(cd "$seeds" && "$OLDPWD/build/bin/RASTRON1" R1.BMP >/dev/null && "$OLDPWD/build/bin/RASTRON3" R3.BMP >/dev/null)
rm "$seeds"/*.BMP
for fuzzer in "${fuzzers[@]}"; do
  work=$(mktemp -d)
  mkdir "$work/corpus"
  options=()
  case $fuzzer in
    fuzz_view_decoder | fuzz_exporter)
      cp "$seeds"/* "$work/corpus/"
      options=(-max_len=70000)
      ;;
  esac
  # libFuzzer exits non-zero on a crash, a hang or a sanitizer report.
  if ! build-fuzz/tests/"$fuzzer" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
      "${options[@]}" -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" \
      >"$work/log" 2>&1; then
    tail -n 60 "$work/log"
    echo "fuzzing: $fuzzer failed"
    exit 1
  fi
  echo "$fuzzer: $(grep -E '^stat::number_of_executed_units' "$work/log"), $(grep -oE 'cov: [0-9]+' "$work/log" | tail -n 1)"
  rm -rf "$work"
done
rm -rf "$seeds"
echo "fuzzing: ${#fuzzers[@]} passed, 0 failed"
