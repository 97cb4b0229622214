#!/usr/bin/env bash
# The lockout sweep's cost curve: the median time of several sweeps for BBS
# user files of 1,000, 8,000 and 32,000 users and drop data files of 500,
# 5,000 and 32,000 records (both files hold at most 32,766). Then the line
# time = start-up + a * users + b * drops, with the start-up measured on an
# empty drop data file and a and b fitted to the nine cells (least squares),
# and each cell's time over the line's: a sweep whose cost grows linearly in
# users and drops stays near 1 in every cell, one that scanned the user file
# for each drop record would be far above it where both are large. The
# lockouts column counts the users each sweep locks out (each costs a write;
# with 1,000 users, most of 32,000 drop records name a user already locked
# out). A benchmark, not a test: nothing is asserted.
#
# Usage: bench/lockout_sweep_curve_bench.sh [KESTRUM_BINARY] [RUNS]
set -euo pipefail
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

kestrum=$(release_binary kestrum "${1:-}")
runs=${2:-5}

${CXX:-c++} -O2 -std=c++17 -o "$bench_work/gen" "$bench_root/bench/lockout_sweep_gen.cc"

# The start-up alone: a sweep of an empty drop data file (one user).
"$bench_work/gen" "$bench_work/empty" 1 0
sweep_of() {
  DOS_DRIVE_C="$1" "$kestrum" 'C:\BBS\KESTRUM.CFG' /LOCKOUT > /dev/null
}
times=()
for ((r = 0; r < runs; ++r)); do times+=("$(time_us sweep_of "$bench_work/empty")"); done
startup=$(median "${times[@]}")

print_load
printf 'median of %d sweeps each; start-up (no records): %s ms\n' "$runs" "$(ms "$startup")"
cells=()
for users in 1000 8000 32000; do
  for drops in 500 5000 32000; do
    tree=$bench_work/tree
    rm -rf "$tree"
    "$bench_work/gen" "$tree" "$users" "$drops"
    cp "$tree/BBS/MWORK/USERS.DAT" "$bench_work/USERS.ORIG"
    times=()
    for ((r = 0; r < runs; ++r)); do
      cp "$bench_work/USERS.ORIG" "$tree/BBS/MWORK/USERS.DAT"
      times+=("$(time_us sweep_of "$tree")")
    done
    t=$(median "${times[@]}")
    cp "$bench_work/USERS.ORIG" "$tree/BBS/MWORK/USERS.DAT"
    rss=$(peak_rss_kib env DOS_DRIVE_C="$tree" "$kestrum" 'C:\BBS\KESTRUM.CFG' /LOCKOUT)
    cp "$bench_work/USERS.ORIG" "$tree/BBS/MWORK/USERS.DAT"
    locked=$(DOS_DRIVE_C="$tree" "$kestrum" 'C:\BBS\KESTRUM.CFG' /LOCKOUT |
      grep -c '^Locking User Out: ' || true)
    cells+=("$users $drops $t $rss $locked")
  done
done

printf '%s\n' "${cells[@]}" | awk -v c="$startup" '
  { u[NR] = $1; d[NR] = $2; t[NR] = $3; rss[NR] = $4; locked[NR] = $5 }
  END {
    # Least squares of t - c = a u + b d.
    for (i = 1; i <= NR; ++i) {
      y = t[i] - c
      suu += u[i] * u[i]; sdd += d[i] * d[i]; sud += u[i] * d[i]
      suy += u[i] * y; sdy += d[i] * y
    }
    det = suu * sdd - sud * sud
    a = (suy * sdd - sud * sdy) / det
    b = (suu * sdy - sud * suy) / det
    printf "%8s %8s %9s %10s %10s %10s %9s\n", "users", "drops", "lockouts", \
           "time ms", "line ms", "time/line", "RSS KiB"
    for (i = 1; i <= NR; ++i) {
      line = c + a * u[i] + b * d[i]
      printf "%8d %8d %9d %10.2f %10.2f %10.2f %9d\n", u[i], d[i], locked[i], \
             t[i] / 1000, line / 1000, t[i] / line, rss[i]
    }
    printf "line: %.2f ms start-up + %.3f us per user + %.3f us per drop record\n", \
           c / 1000, a, b
  }'
