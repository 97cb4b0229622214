#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/*_fuzz.cc) with clang++ and runs
# each one briefly, all at once, from its seed corpus in tests/fuzz/corpus/.
# Fails when a target crashes or breaks one of its properties; the input that
# did it is left in the run's artifact folder and printed. A crash input joins
# tests/fuzz/corpus/<target>/ as a regression case once its cause is fixed.
#
#   FUZZ_SECONDS   seconds per target (default 20)
#   FUZZ_BUILD_DIR build folder (default build-fuzz)
#   FUZZ_TARGETS   space-separated target names (default: all)
#   FUZZ_JOBS      targets run at once (default: the cores, at most 4)
#
# For a long run of one target, after this script has built it:
#   build-fuzz/tests/fuzz/line_reader_fuzz -fork=8 -max_total_time=600 \
#     /tmp/corpus tests/fuzz/corpus/line_reader
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
at_once=${FUZZ_JOBS:-$(( jobs < 4 ? jobs : 4 ))}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz-smoke: clang++ is not installed; nothing fuzzed" >&2
  exit 1
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DDROPSUITE_FUZZ=ON \
  -DDROPSUITE_TESTS=OFF -DDROPSUITE_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for source in tests/fuzz/*_fuzz.cc; do
    targets+=("$(basename "$source" .cc)")
  done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-smoke.XXXXXX")
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local target=$1 name=${1%_fuzz}
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts" "$work/$name/seeds"
  if [ -d "tests/fuzz/corpus/$name" ]; then
    cp -r "tests/fuzz/corpus/$name/." "$work/$name/seeds/"
  fi
  if "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$name/artifacts/" \
      "$work/$name/corpus" "$work/$name/seeds" >"$work/$name/log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$work/$name/log")
    echo "fuzz-smoke: $target ok (${runs:-?} runs)"
  else
    echo "fuzz-smoke: $target FAILED; log: $work/$name/log" >&2
    tail -n 40 "$work/$name/log" >&2
    for artifact in "$work/$name/artifacts/"*; do
      [ -e "$artifact" ] && echo "fuzz-smoke: input: $artifact" >&2
    done
    touch "$work/failed"
  fi
}

running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$at_once" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=0
if [ -e "$work/failed" ]; then failed=1; fi
if [ "$failed" -eq 0 ]; then rm -rf "$work"; fi
exit "$failed"
