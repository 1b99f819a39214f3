#!/bin/sh
# Runs one libFuzzer target for FUZZ_SECONDS (20 by default) from a fresh
# corpus of the given seed files, and prints its units and coverage. Fails
# on a crash, a hang or a sanitizer report, keeping the log and the input
# that did it in the folder it names.
#
#   run_fuzzer.sh FUZZER MAX_LEN [SEED...]     (MAX_LEN 0: libFuzzer's own)
set -eu
fuzzer=$1
max_len=$2
shift 2
name=$(basename "$fuzzer")
work=$(mktemp -d)
mkdir "$work/corpus"
for seed in "$@"; do cp "$seed" "$work/corpus/"; done
length=""
[ "$max_len" -gt 0 ] && length="-max_len=$max_len"
# libFuzzer exits non-zero on a crash, a hang or a sanitizer report.
if ! "$fuzzer" -max_total_time="${FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 $length \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1; then
  tail -n 60 "$work/log"
  echo "fuzzing: $name failed; its log and input are in $work"
  exit 1
fi
echo "$name: $(grep -E '^stat::number_of_executed_units' "$work/log"), $(grep -oE 'cov: [0-9]+' "$work/log" | tail -n 1)"
rm -rf "$work"
