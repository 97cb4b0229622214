#!/usr/bin/env bash
# Checks the layout of the C++ files against .clang-format and the product's
# code with clang-tidy (.clang-tidy), builds the project and runs every test: the test suite with warnings as
# errors (the DOSBox round trip included, when dosbox is installed), the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, the short
# fuzzing run (when clang++ is there) and the package test. Ends
# with the count of tests passed, failed and skipped, and the names of the
# skipped and failed ones; the exit status is 1 when any failed.
#
#   CMAKE_BUILD_PARALLEL_LEVEL   builds and tests run at once (default: the cores)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
# The package test's and the fuzzing run's builds take it too.
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

passed=0
failed=()   # "name (where)"
skipped=()  # "name (where): why"

# count_ctest LOG WHERE: the passed, failed and skipped tests of a ctest run.
# ctest counts a skipped test among those that did not fail; here it is
# counted apart.
count_ctest() {
  local log=$1 where=$2 total line
  total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$log")
  if [ -z "$total" ]; then
    failed+=("ctest ($where): no summary")
    return
  fi
  passed=$((passed + total))
  # The lists at the end: "<tab>215 - Suite.Name (Skipped)".
  while read -r name why; do
    skipped+=("$name ($where): $why")
    passed=$((passed - 1))
  done < <(sed -n '/^The following tests did not run:/,/^[^[:space:]]/ s/^[[:space:]]*[0-9]* - \(.*\) (\(.*\))$/\1 \2/p' "$log")
  while read -r name why; do
    failed+=("$name ($where): $why")
    passed=$((passed - 1))
  done < <(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/ s/^[[:space:]]*[0-9]* - \(.*\) (\(.*\))$/\1 \2/p' "$log")
}

run_suite() {
  local where=$1 dir=$2
  shift 2
  cmake -S . -B "$dir" "${generator[@]}" -DDROPSUITE_WERROR=ON -DDROPSUITE_TESTS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 \
    | tee "$dir/ctest.log" || true
  count_ctest "$dir/ctest.log" "$where"
}

echo "== format"
format_rc=0
tools/format-check.sh || format_rc=$?
case $format_rc in
  0) passed=$((passed + 1)) ;;
  2) skipped+=("format check: clang-format is not installed") ;;
  *) failed+=("format check: files differ from .clang-format") ;;
esac

echo "== clang-tidy"
tidy_rc=0
tools/tidy-check.sh || tidy_rc=$?
case $tidy_rc in
  0) passed=$((passed + 1)) ;;
  2) skipped+=("clang-tidy: clang-tidy is not installed") ;;
  *) failed+=("clang-tidy: findings in the product's code (tools/tidy-check.sh)") ;;
esac

echo "== tests"
run_suite tests build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The DOSBox round trip (DosBoxRoundTrip.*) is part of the suite and is
# counted as skipped when dosbox is missing.
command -v dosbox >/dev/null 2>&1 ||
  echo "== DOSBox round trip: SKIPPED (dosbox is not installed)"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite sanitizers build-asan -DCMAKE_BUILD_TYPE=Debug -DDROPSUITE_SANITIZE=ON

# Each fuzz target is one test; each check of the package test one.
echo "== fuzzing, briefly"
if ! command -v clang++ >/dev/null 2>&1; then
  skipped+=("fuzzing: clang++ is not installed")
else
  mkdir -p build-fuzz
  fuzz_rc=0
  tools/fuzz-smoke.sh 2>&1 | tee build-fuzz/fuzz-smoke.log || fuzz_rc=$?
  ok=$(grep -c '^fuzz-smoke: [a-z_0-9]* ok ' build-fuzz/fuzz-smoke.log || true)
  passed=$((passed + ok))
  fuzz_failed=0
  while read -r target; do
    failed+=("$target (fuzzing)")
    fuzz_failed=$((fuzz_failed + 1))
  done < <(sed -n 's/^fuzz-smoke: \([a-z_0-9]*\) FAILED.*/\1/p' build-fuzz/fuzz-smoke.log)
  # A build that fails, or a run that ends before its targets, names no
  # target: it fails all the same.
  if [ "$fuzz_failed" -eq 0 ] && { [ "$fuzz_rc" -ne 0 ] || [ "$ok" -eq 0 ]; }; then
    failed+=("fuzzing: the run failed before its targets (build-fuzz/fuzz-smoke.log)")
  fi
fi

echo "== package"
mkdir -p build-package
if tools/package-test.sh 2>&1 | tee build-package/package-test.log; then
  :
else
  failed+=("package: $(sed -n 's/^FAIL: //p' build-package/package-test.log | head -n 1)")
fi
passed=$((passed + $(grep -c '^ok - ' build-package/package-test.log || true)))
while read -r line; do
  skipped+=("package: $line")
done < <(sed -n 's/^skip - //p' build-package/package-test.log)

echo "== summary"
echo "passed:  $passed"
echo "failed:  ${#failed[@]}"
for name in "${failed[@]}"; do echo "  $name"; done
echo "skipped: ${#skipped[@]}"
for name in "${skipped[@]}"; do echo "  $name"; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== some tests FAILED"
  exit 1
fi
echo "== no test failed"
