# shellcheck shell=bash
# Helpers the benchmarks share; sourced, not run. Each benchmark times its
# program and a yardstick in pairs, one right after the other, and reports
# the median of the pairs' ratios, so that a slow moment of a noisy machine
# falls on both sides of a pair. Nothing is asserted.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Wall-clock microseconds.
micros() {
  local t=${EPOCHREALTIME/./}
  echo $((10#$t))
}

# Runs "$@" and prints its wall-clock time in microseconds.
time_us() {
  local start
  start=$(micros)
  "$@" || { echo "failed: $*" >&2; exit 1; }
  echo $(($(micros) - start))
}

# The median of the numbers given (the lower middle one of an even count,
# so that it is one of them).
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }'
}

# $1 / $2 with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Microseconds as milliseconds with two decimals.
ms() { awk -v u="$1" 'BEGIN { printf "%.2f", u / 1000 }'; }

# The peak resident memory in KiB of the command "$@" (a program, not a
# shell function), by GNU time; "-" without it.
peak_rss_kib() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M -o "$bench_work/rss" "$@" > /dev/null 2>&1 || true
    tail -n 1 "$bench_work/rss"
  else
    echo -
  fi
}

# Times the commands given (programs, run without a shell) with hyperfine,
# one after another, RUNS runs each after a warm-up, and prints each one's
# median in microseconds, one a line. Options for hyperfine (--prepare ...)
# may come before the commands. A pair of such medians, taken one right
# after the other, is what the benchmarks' ratios are made of.
hyperfine_medians() {
  local runs=$1
  shift
  hyperfine -N --style none --warmup 1 --runs "$runs" \
    --export-csv "$bench_work/medians.csv" "$@" > /dev/null 2>&1
  # The median is the fifth field from the end, whatever the command holds.
  awk -F, 'NR > 1 { printf "%d\n", $(NF - 4) * 1000000 }' "$bench_work/medians.csv"
}

# Fails unless hyperfine is there.
need_hyperfine() {
  command -v hyperfine > /dev/null ||
    { echo "bench: hyperfine is needed (apt-get install hyperfine)" >&2; exit 2; }
}

# The machine's load, for the record.
print_load() { echo "load: $(uptime | sed 's/.*load average: //') ($(nproc) CPUs)"; }

# Builds the programs (Release, no tests) into build-bench/ unless the path
# of an existing binary is given; prints the binary's path.
release_binary() {
  local name=$1 given=${2:-}
  if [[ -n $given ]]; then
    [[ -x $given ]] || { echo "no $name binary at $given" >&2; exit 2; }
    realpath "$given"
    return
  fi
  local build=$bench_root/build-bench
  mkdir -p "$build"
  if ! { cmake -S "$bench_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
           -DDROPSUITE_TESTS=OFF && cmake --build "$build" -j 6 --target "$name"; } \
       > "$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    exit 1
  fi
  echo "$build/$name"
}

# A work directory under ${TMPDIR:-/tmp}, removed on exit.
bench_work=$(mktemp -d "${TMPDIR:-/tmp}/dropsuite-bench.XXXXXX")
trap 'rm -rf "$bench_work"' EXIT
