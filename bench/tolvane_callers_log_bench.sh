#!/usr/bin/env bash
# tolvane on callers logs of 64 MiB, 512 MiB and 2 GiB whose last entry lost
# carrier, beside `sh -c 'cat LOG > /dev/null'` reading the log once, both
# from the page cache: for each size, PAIRS pairs of hyperfine runs (RUNS
# runs of each command, one command right after the other), the medians of
# both, the median of the pairs' ratios, the peak resident memory of both,
# and the medians of tolvane's user and system times and of cat's system
# time (its user time is nil): tolvane's system time is the kernel's copy,
# as cat's is, and its user time the scan and the rest of the run. The goal
# is a ratio of at most 1.5 at every size, with tolvane's memory the same at
# every size. A benchmark, not a test: nothing is asserted.
#
# Each log is made in ${TMPDIR:-/tmp} (a size that does not fit there with
# room to spare is passed over) and removed before the next one.
#
# Usage: bench/tolvane_callers_log_bench.sh [TOLVANE_BINARY] [SIZES_MIB] [PAIRS] [RUNS]
#   e.g. bench/tolvane_callers_log_bench.sh "" "1 64" 3 5
set -euo pipefail
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
need_hyperfine

tolvane=$(release_binary tolvane "${1:-}")
sizes_mib=${2:-64 512 2048}
pairs=${3:-7}
runs=${4:-5}

work=$bench_work
mkdir -p "$work/BBS/MWORK" "$work/BBS/DISPLAY"
crlf() { printf '%s\r\n' "$@"; }
crlf C:\\BBS C:\\BBS C:\\BBS\\DROP.ANS C:\\BBS\\DROP.ASC C:\\BBS\\DROP.RIP \
  RED GREEN 1 SYSOPSCREEN=NO RIP=NO DAT=NO LOG=NO C:\\BBS\\DROP.DAT \
  C:\\BBS\\DROP.LOG > "$work/TOLVANE.CFG"
crlf 17 "John Q Public" secret 50 x x x 555-0100 "Salem, OR" x 1 x x x x x x \
  Sysop JQP > "$work/BBS/TRIBBS.SYS"
crlf "Please hang up properly." > "$work/BBS/DROP.ANS"
crlf "Please hang up properly." > "$work/BBS/DROP.ASC"

# One MiB of ordinary entries, repeated to make a log.
block=$work/block
n=0
while (($(stat -c %s "$block" 2>/dev/null || echo 0) < 1048576)); do
  for ((i = 0; i < 500; ++i, ++n)); do
    crlf '****************************************' \
      "Call $n on node $((n % 8 + 1)) - 03-15-2026 12:$((n % 60))" \
      "Caller: CALLER NUMBER $n from SOMEWHERE, ST" \
      "Baud rate: 28800   Emulation: ANSI" \
      "Downloaded: FILE$n.ZIP (123456 bytes)" \
      "Logged off normally after $((n % 90)) minutes"
  done >> "$block"
done
truncate -s 1048576 "$block"
log=$work/BBS/MWORK/CALLERS.LOG
export DOS_DRIVE_C=$work
cd "$work"

print_load
printf 'medians of %d pairs of %d runs each\n' "$pairs" "$runs"
printf '%9s %11s %9s %12s %13s %10s %13s %12s %8s\n' 'log MiB' 'tolvane ms' \
  'cat ms' 'tolvane/cat' 'tolvane KiB' 'cat KiB' 'tolvane user' 'tolvane sys' \
  'cat sys'
for size in $sizes_mib; do
  free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if ((free_kib < size * 1024 * 2 + 1048576)); then
    printf '%9d (passed over: %d MiB free in %s)\n' "$size" $((free_kib / 1024)) "$work"
    continue
  fi
  rm -f "$log"
  for ((i = 0; i < size; ++i)); do cat "$block"; done > "$log"
  crlf '****************************************' "Caller: JOHN Q PUBLIC" \
    "Loss of carrier detected!" >> "$log"
  # On the disk before the runs, so that no writeback of the log runs
  # beside them; and in the page cache, so that both read from memory.
  sync "$log"
  cat "$log" > /dev/null
  # The figures are those of a whole run: the carrier loss is found.
  if ! "$tolvane" 'C:\TOLVANE.CFG' | grep -q 'Carrier Loss Has Been Detected'; then
    echo "tolvane did not find the carrier loss in the $size MiB log" >&2
    exit 1
  fi
  t_us=() c_us=() ratios=() t_user=() t_sys=() c_sys=()
  for ((p = 0; p < pairs; ++p)); do
    # Every other pair runs cat first, so that neither command always runs
    # in the wake of the other.
    commands=("$tolvane 'C:\\TOLVANE.CFG'" "sh -c 'cat $log > /dev/null'")
    ((p % 2 == 0)) || commands=("${commands[1]}" "${commands[0]}")
    mapfile -t medians < <(hyperfine_medians "$runs" "${commands[@]}")
    # The mean processor times of the pair's runs, in microseconds: what
    # the scan costs beside the kernel's copy.
    mapfile -t times < <(awk -F, 'NR > 1 {
      printf "%d %d\n", $(NF - 3) * 1000000, $(NF - 2) * 1000000 }' \
      "$bench_work/medians.csv")
    if ((p % 2 == 0)); then
      t=${medians[0]} c=${medians[1]} t_times=${times[0]} c_times=${times[1]}
    else
      t=${medians[1]} c=${medians[0]} t_times=${times[1]} c_times=${times[0]}
    fi
    t_us+=("$t") c_us+=("$c") ratios+=("$(ratio "$t" "$c")")
    read -r tu ts <<< "$t_times"
    read -r _ cs <<< "$c_times"
    t_user+=("$tu") t_sys+=("$ts") c_sys+=("$cs")
  done
  t_rss=$(peak_rss_kib "$tolvane" 'C:\TOLVANE.CFG')
  c_rss=$(peak_rss_kib sh -c "cat $log > /dev/null")
  printf '%9d %11s %9s %12s %13s %10s %13s %12s %8s\n' "$size" \
    "$(ms "$(median "${t_us[@]}")")" "$(ms "$(median "${c_us[@]}")")" \
    "$(median "${ratios[@]}")" "$t_rss" "$c_rss" \
    "$(ms "$(median "${t_user[@]}")")" "$(ms "$(median "${t_sys[@]}")")" \
    "$(ms "$(median "${c_sys[@]}")")"
  rm -f "$log" "$work"/BBS/DISPLAY/*
done
