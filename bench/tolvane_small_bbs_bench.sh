#!/usr/bin/env bash
# tolvane on a typical small BBS: a 1 MiB callers log whose last entry lost
# carrier, a drop data file of 200 records that holds the caller, the drop
# screens, the sysop's notice and the log all switched on. Times batches of
# runs of tolvane beside as many runs of /bin/true (the cost of starting a
# program at all), in pairs, and prints the medians and their ratio, and
# tolvane's peak resident memory. A benchmark, not a test: nothing is
# asserted.
#
# Usage: bench/tolvane_small_bbs_bench.sh [TOLVANE_BINARY] [PAIRS] [BATCH]
set -euo pipefail
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"

tolvane=$(release_binary tolvane "${1:-}")
pairs=${2:-7}
batch=${3:-20}

work=$bench_work
mkdir -p "$work/BBS/MWORK" "$work/BBS/DISPLAY"
crlf() { printf '%s\r\n' "$@"; }
crlf C:\\BBS C:\\BBS C:\\BBS\\DROP.ANS C:\\BBS\\DROP.ASC C:\\BBS\\DROP.RIP \
  'BRIGHT RED' YELLOW 1 SYSOPSCREEN=YES RIP=NO DAT=YES LOG=YES \
  C:\\BBS\\DROP.DAT C:\\BBS\\DROP.LOG > "$work/TOLVANE.CFG"
crlf 17 "John Q Public" secret 50 x x x 555-0100 "Salem, OR" x 1 x x x x x x \
  Sysop JQP > "$work/BBS/TRIBBS.SYS"
crlf "Please hang up properly." > "$work/BBS/DROP.ANS"
crlf "Please hang up properly." > "$work/BBS/DROP.ASC"

# 200 drop records of 60 bytes; the caller's is number 150.
for ((i = 1; i <= 200; ++i)); do
  name="CALLER NUMBER $i"
  ((i == 150)) && name="John Q Public"
  printf '%-30s%-10s%-12s' "$name" 03-15-2026 ' 9:41:05 am'
  printf '\001\000\002\000\000\000\000\000'
done > "$work/BBS/DROP.DAT"

log=$work/BBS/MWORK/CALLERS.LOG
n=0
while (($(stat -c %s "$log" 2>/dev/null || echo 0) < 1048576)); do
  for ((i = 0; i < 500; ++i, ++n)); do
    crlf '****************************************' \
      "Call $n on node $((n % 8 + 1)) - 03-15-2026 12:$((n % 60))" \
      "Caller: CALLER NUMBER $n from SOMEWHERE, ST" \
      "Logged off normally after $((n % 90)) minutes"
  done >> "$log"
done
truncate -s 1048576 "$log"
crlf '****************************************' "Caller: JOHN Q PUBLIC" \
  "Loss of carrier detected!" >> "$log"
cat "$log" > /dev/null

tolvane_batch() {
  cd "$work"
  for ((b = 0; b < batch; ++b)); do
    DOS_DRIVE_C="$work" "$tolvane" 'C:\TOLVANE.CFG' > /dev/null
  done
  cd - > /dev/null
}
true_batch() {
  for ((b = 0; b < batch; ++b)); do
    DOS_DRIVE_C="$work" /bin/true 'C:\TOLVANE.CFG' > /dev/null
  done
}

t_us=() u_us=() ratios=()
for ((p = 0; p < pairs; ++p)); do
  t=$(time_us tolvane_batch)
  u=$(time_us true_batch)
  t_us+=("$t") u_us+=("$u") ratios+=("$(ratio "$t" "$u")")
done
rss=$(cd "$work" && peak_rss_kib env DOS_DRIVE_C="$work" "$tolvane" 'C:\TOLVANE.CFG')

print_load
printf '1 MiB callers log, 200 drop records; %d pairs of %d runs each\n' "$pairs" "$batch"
printf 'tolvane, one run (median):    %8s ms\n' "$(ms $(($(median "${t_us[@]}") / batch)))"
printf '/bin/true, one run (median):  %8s ms\n' "$(ms $(($(median "${u_us[@]}") / batch)))"
printf 'ratio tolvane / true:         %8s x  (median of the pairs)\n' "$(median "${ratios[@]}")"
printf 'tolvane peak resident memory: %8s KiB\n' "$rss"
tail -n 3 "$work/BBS/DROP.LOG" | tr -d '\r' | sed 's/^/  log: /'
