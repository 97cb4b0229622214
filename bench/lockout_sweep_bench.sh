#!/usr/bin/env bash
# kestrum's sweep of DROPS drop records against a USERS-user BBS user file
# (about one name in ten unknown; a lockout limit of LIMIT, 2 by default,
# locks out some 2,400 users of 20,000), each beside its yardstick, all from
# the page cache:
#   /PREVIEW beside `cat USERS.DAT DROP.DAT` reading both files once
#     (goal: at most 1.5 times);
#   /LOCKOUT (on a fresh copy of the user file each run) beside a copy of
#     the user file plus that read, `cp` and `cat` timed one after the other
#     (goal: at most 2 times).
# PAIRS pairs of hyperfine runs (RUNS runs of each command, one right after
# the other) give the medians and the median of the pairs' ratios; then the
# peak resident memory of both modes. Two more lines tell what part of the
# time no sweep can save: kestrum's own start (--version) and cat's. A
# benchmark, not a test: nothing is asserted.
#
# Usage: bench/lockout_sweep_bench.sh [KESTRUM_BINARY] [USERS] [DROPS] [PAIRS] [RUNS] [LIMIT]
# Without a binary, kestrum is built (Release) into build-bench/.
set -euo pipefail
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
need_hyperfine

kestrum=$(release_binary kestrum "${1:-}")
users=${2:-20000}
drops=${3:-5000}
pairs=${4:-7}
runs=${5:-10}
limit=${6:-2}

${CXX:-c++} -O2 -std=c++17 -o "$bench_work/gen" "$bench_root/bench/lockout_sweep_gen.cc"
"$bench_work/gen" "$bench_work/tree" "$users" "$drops" 1995 "$limit"
bbs=$bench_work/tree/BBS
cp "$bbs/MWORK/USERS.DAT" "$bench_work/USERS.ORIG"
export DOS_DRIVE_C=$bench_work/tree
cfg='C:\BBS\KESTRUM.CFG'
fresh="cp $bench_work/USERS.ORIG $bbs/MWORK/USERS.DAT"
read_both="cat $bbs/MWORK/USERS.DAT $bbs/DROP.DAT"

locked=$("$kestrum" "$cfg" /PREVIEW | grep -c '^Would Lock Out: ' || true)
preview_us=() cat_us=() preview_ratios=()
lockout_us=() copy_read_us=() lockout_ratios=()
for ((p = 0; p < pairs; ++p)); do
  { read -r s; read -r c; } < <(hyperfine_medians "$runs" \
    "$kestrum '$cfg' /PREVIEW" "$read_both")
  preview_us+=("$s") cat_us+=("$c") preview_ratios+=("$(ratio "$s" "$c")")
  { read -r l; } < <(hyperfine_medians "$runs" --prepare "$fresh" \
    "$kestrum '$cfg' /LOCKOUT")
  { read -r cp_us; read -r c; } < <(hyperfine_medians "$runs" \
    "cp $bench_work/USERS.ORIG $bench_work/COPY.DAT" "$read_both")
  lockout_us+=("$l") copy_read_us+=($((cp_us + c)))
  lockout_ratios+=("$(ratio "$l" $((cp_us + c)))")
done
{ read -r start_kestrum; read -r start_cat; } < <(hyperfine_medians "$runs" \
  "$kestrum --version" "cat /dev/null")
$fresh
preview_rss=$(peak_rss_kib "$kestrum" "$cfg" /PREVIEW)
lockout_rss=$(peak_rss_kib "$kestrum" "$cfg" /LOCKOUT)
$fresh

print_load
printf 'user file: %d records (%d bytes); drop file: %d records; limit %d: %d lockouts\n' \
  "$users" "$(stat -c %s "$bench_work/USERS.ORIG")" "$drops" "$limit" "$locked"
printf 'medians of %d pairs of %d runs each\n' "$pairs" "$runs"
printf '/PREVIEW:                     %9s ms  (peak %s KiB)\n' \
  "$(ms "$(median "${preview_us[@]}")")" "$preview_rss"
printf 'cat of both files:            %9s ms\n' "$(ms "$(median "${cat_us[@]}")")"
printf '/PREVIEW / cat:               %9s x   (goal: 1.5 at most)\n' \
  "$(median "${preview_ratios[@]}")"
printf '/LOCKOUT:                     %9s ms  (peak %s KiB)\n' \
  "$(ms "$(median "${lockout_us[@]}")")" "$lockout_rss"
printf 'copy of the user file + cat:  %9s ms\n' "$(ms "$(median "${copy_read_us[@]}")")"
printf '/LOCKOUT / (copy + cat):      %9s x   (goal: 2 at most)\n' \
  "$(median "${lockout_ratios[@]}")"
printf 'kestrum --version, cat:       %9s ms, %s ms  (the start of each)\n' \
  "$(ms "$start_kestrum")" "$(ms "$start_cat")"
