#!/usr/bin/env bash
# Builds the project and runs every test: the test suite with warnings as
# errors (the DOSBox round trip included, when dosbox is installed), the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, the short
# fuzzing run and the package test (each of the last two when its tools are on
# the machine).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

passed=0
skipped=0
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${generator[@]}" -DDROPSUITE_WERROR=ON -DDROPSUITE_TESTS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 \
    | tee "$dir/ctest.log"
  local total skips
  total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log")
  skips=$(grep -c '(Skipped)$' "$dir/ctest.log" || true)
  passed=$((passed + ${total:-0} - skips))
  skipped=$((skipped + skips))
}

echo "== tests"
run_suite build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The DOSBox round trip (DosBoxRoundTrip.*) is part of the suite and is
# counted as skipped when dosbox is missing.
command -v dosbox >/dev/null 2>&1 ||
  echo "== DOSBox round trip: SKIPPED (dosbox is not installed)"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DDROPSUITE_SANITIZE=ON

if [ -x tools/fuzz-smoke.sh ]; then
  echo "== fuzzing, briefly"
  tools/fuzz-smoke.sh
fi

if [ -x tools/package-test.sh ]; then
  echo "== package"
  tools/package-test.sh
fi

echo "== all tests passed"
echo "$passed passed, $skipped skipped, 0 failed"
