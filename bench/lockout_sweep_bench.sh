#!/usr/bin/env bash
# Times kestrum's lockout sweep of DROPS drop records against a USERS-user BBS
# user file (about one name in ten unknown), beside xargs running cat on that
# user file 2,500 times, and prints the median ratio of the pairs and the
# sweep's peak resident memory. A benchmark, not a test: nothing is asserted.
#
# Usage: bench/lockout_sweep_bench.sh [KESTRUM_BINARY] [USERS] [DROPS] [PAIRS]
# Without a binary, kestrum is built (Release) into build-bench/.
set -euo pipefail
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

kestrum=$(release_binary kestrum "${1:-}")
users=${2:-20000}
drops=${3:-5000}
pairs=${4:-7}

${CXX:-c++} -O2 -std=c++17 -o "$bench_work/gen" "$bench_root/bench/lockout_sweep_gen.cc"
"$bench_work/gen" "$bench_work/tree" "$users" "$drops"
mwork=$bench_work/tree/BBS/MWORK
cp "$mwork/USERS.DAT" "$bench_work/USERS.ORIG"

sweep() {
  DOS_DRIVE_C="$bench_work/tree" "$kestrum" 'C:\BBS\KESTRUM.CFG' /LOCKOUT \
    > "$bench_work/out"
}
xargs_cat() {
  # yes ends on SIGPIPE when head has its lines: not a failure here.
  (set +o pipefail; cd "$mwork" && yes USERS.DAT | head -n 2500 | xargs cat > /dev/null)
}

sweep_us=() cat_us=() ratios=()
for ((p = 0; p < pairs; ++p)); do
  cp "$bench_work/USERS.ORIG" "$mwork/USERS.DAT"  # every sweep locks out afresh
  s=$(time_us sweep)
  c=$(time_us xargs_cat)
  sweep_us+=("$s") cat_us+=("$c") ratios+=("$(ratio "$c" "$s")")
done
locked=$(grep -c '^Locking User Out: ' "$bench_work/out" || true)
cp "$bench_work/USERS.ORIG" "$mwork/USERS.DAT"
rss=$(peak_rss_kib env DOS_DRIVE_C="$bench_work/tree" "$kestrum" \
  'C:\BBS\KESTRUM.CFG' /LOCKOUT)

print_load
printf 'user file: %d records (%d bytes); drop file: %d records; %d pairs\n' \
  "$users" "$(stat -c %s "$bench_work/USERS.ORIG")" "$drops" "$pairs"
printf 'sweep (median):               %10s ms  (%d users locked out)\n' \
  "$(ms "$(median "${sweep_us[@]}")")" "$locked"
printf 'xargs cat x2500 (median):     %10s ms\n' "$(ms "$(median "${cat_us[@]}")")"
printf 'ratio xargs cat / sweep:      %10s x  (median of the pairs; goal: 50 or more)\n' \
  "$(median "${ratios[@]}")"
printf 'sweep peak resident memory:   %10s KiB\n' "$rss"
