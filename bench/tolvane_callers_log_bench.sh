#!/usr/bin/env bash
# tolvane's cost curve in the callers log's size: for logs of 1 MiB, 64 MiB,
# 512 MiB and 2 GiB whose last entry lost carrier, the median time of
# tolvane beside cat reading the log once, the median ratio of the pairs and
# tolvane's peak resident memory. tolvane reads the log twice (once to count
# the separator lines, once to reach the last entry), so a ratio near 2 that
# stays flat, with a flat RSS, is a linear scan that keeps nothing of the
# log. A benchmark, not a test: nothing is asserted.
#
# Each log is made in ${TMPDIR:-/tmp} (a size that does not fit there with
# room to spare is passed over) and removed before the next one.
#
# Usage: bench/tolvane_callers_log_bench.sh [TOLVANE_BINARY] [SIZES_MIB] [PAIRS]
#   e.g. bench/tolvane_callers_log_bench.sh "" "1 64" 3
set -euo pipefail
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

tolvane=$(release_binary tolvane "${1:-}")
sizes_mib=${2:-1 64 512 2048}
pairs=${3:-5}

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

run_tolvane() {
  (cd "$work" && DOS_DRIVE_C="$work" "$tolvane" 'C:\TOLVANE.CFG' > /dev/null)
}
run_cat() { cat "$log" > /dev/null; }

print_load
printf 'median of %d pairs each\n' "$pairs"
printf '%10s %12s %12s %12s %12s\n' 'log MiB' 'tolvane ms' 'cat ms' \
  'tolvane/cat' 'RSS KiB'
for size in $sizes_mib; do
  free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if ((free_kib < size * 1024 * 2 + 1048576)); then
    printf '%10d (passed over: %d MiB free in %s)\n' "$size" $((free_kib / 1024)) "$work"
    continue
  fi
  rm -f "$log"
  for ((i = 0; i < size; ++i)); do cat "$block"; done > "$log"
  crlf '****************************************' "Caller: JOHN Q PUBLIC" \
    "Loss of carrier detected!" >> "$log"
  run_cat  # into the page cache, so both read from memory
  # The figures are those of a whole run: the carrier loss is found.
  if ! (cd "$work" && DOS_DRIVE_C="$work" "$tolvane" 'C:\TOLVANE.CFG') |
       grep -q 'Carrier Loss Has Been Detected'; then
    echo "tolvane did not find the carrier loss in the $size MiB log" >&2
    exit 1
  fi
  t_us=() c_us=() ratios=()
  for ((p = 0; p < pairs; ++p)); do
    t=$(time_us run_tolvane)
    c=$(time_us run_cat)
    t_us+=("$t") c_us+=("$c") ratios+=("$(ratio "$t" "$c")")
  done
  rss=$(cd "$work" && peak_rss_kib env DOS_DRIVE_C="$work" "$tolvane" 'C:\TOLVANE.CFG')
  printf '%10d %12s %12s %12s %12s\n' "$size" "$(ms "$(median "${t_us[@]}")")" \
    "$(ms "$(median "${c_us[@]}")")" "$(median "${ratios[@]}")" "$rss"
  rm -f "$log" "$work"/BBS/DISPLAY/*
done
