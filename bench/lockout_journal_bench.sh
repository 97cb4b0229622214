#!/usr/bin/env bash
# kestrum /PREVIEW with configuration line 16 on a tree whose lockout
# journal holds MB megabytes of history (100 by default: some 1.1 million
# events of 2,000 sweeps and their releases, each of 500 users), beside its
# yardstick, `cat` of the three files it reads (the journal, USERS.DAT and
# DROP.DAT), all from the page cache. The goal: at most 2 times cat. PAIRS
# pairs of hyperfine runs (RUNS runs of each command, one right after the
# other) give the medians and the median of the pairs' ratios; then the
# peak resident memory, and /PREVIEW on the tree with an empty journal
# (what the journal adds is the difference). All of it on the tree after
# a night's sweep: a /LOCKOUT first, which reads the journal whole, writes
# its checkpoint (LOCKOUTS.IDX), appends its lockouts and carries the
# checkpoint over; /PREVIEW then reads what is in effect by way of it, and
# the pairs time that. Beside them, whether the sweep's append carried the
# checkpoint over, and /PREVIEW with it removed (/PREVIEW makes none): the
# journal read whole, one pass, doubling MB doubles its part. A benchmark,
# not a test: nothing is asserted.
#
# Usage: bench/lockout_journal_bench.sh [KESTRUM_BINARY] [MB] [PAIRS] [RUNS] [USERS] [DROPS]
# Without a binary, kestrum is built (Release) into build-bench/.
set -euo pipefail
# shellcheck source=bench/bench_lib.sh
source "$(dirname "$0")/bench_lib.sh"
need_hyperfine

kestrum=$(release_binary kestrum "${1:-}")
megabytes=${2:-100}
pairs=${3:-7}
runs=${4:-10}
users=${5:-20000}
drops=${6:-5000}

${CXX:-c++} -O2 -std=c++17 -o "$bench_work/gen" "$bench_root/bench/lockout_sweep_gen.cc"
"$bench_work/gen" "$bench_work/tree" "$users" "$drops" 1995 2
bbs=$bench_work/tree/BBS
printf 'DAYS = 2\r\n' >> "$bbs/KESTRUM.CFG"
# Sweeps of 500 users each, every other one the release of the one before:
# the journal's history, none of it in effect any more.
awk -v bytes=$((megabytes * 1000 * 1000)) 'BEGIN {
  OFS = "\t"
  # Ends with a release, so that nothing of the history is in effect.
  for (run = 1; n < bytes || run % 2 == 0; ++run) {
    month = 1 + int(run / 600) % 12; day = 1 + int(run / 20) % 28
    hour = run % 24
    time = sprintf("2026-%02d-%02d %02d:05:00", month, day, hour)
    name = sprintf("2026%02d%02d-%02d0500-%d", month, day, hour, 1000 + run)
    lockout = run % 2
    for (u = 1; u <= 500; ++u) {
      line = time OFS (lockout ? "sweep" : "release") OFS name OFS u OFS \
             "Journal User " u OFS 3 OFS 2 OFS (lockout ? 0 : 1) OFS \
             (lockout ? 1 : 0) OFS (lockout ? time : "-")
      print line
      n += length(line) + 1
    }
  }
}' > "$bbs/LOCKOUTS.JNL"
export DOS_DRIVE_C=$bench_work/tree
cfg='C:\BBS\KESTRUM.CFG'
read_all="cat $bbs/LOCKOUTS.JNL $bbs/MWORK/USERS.DAT $bbs/DROP.DAT"

"$kestrum" "$cfg" /LOCKOUT > /dev/null
# The journal's length as the checkpoint's header holds it (its third
# number), against the journal's own.
held=$(od -An -t u8 -j 24 -N 8 "$bbs/LOCKOUTS.IDX" | tr -d ' ')
carried=no
[[ $held == "$(stat -c %s "$bbs/LOCKOUTS.JNL")" ]] && carried=yes
journal_bytes=$(stat -c %s "$bbs/LOCKOUTS.JNL")
journal_events=$(wc -l < "$bbs/LOCKOUTS.JNL")
preview_us=() cat_us=() ratios=()
for ((p = 0; p < pairs; ++p)); do
  if ((p % 2 == 0)); then
    { read -r s; read -r c; } < <(hyperfine_medians "$runs" \
      "$kestrum '$cfg' /PREVIEW" "$read_all")
  else
    { read -r c; read -r s; } < <(hyperfine_medians "$runs" \
      "$read_all" "$kestrum '$cfg' /PREVIEW")
  fi
  preview_us+=("$s") cat_us+=("$c") ratios+=("$(ratio "$s" "$c")")
done
rss=$(peak_rss_kib "$kestrum" "$cfg" /PREVIEW)
mv "$bbs/LOCKOUTS.IDX" "$bench_work/CHECKPOINT.KEPT"
{ read -r whole; read -r c; } < <(hyperfine_medians "$runs" \
  "$kestrum '$cfg' /PREVIEW" "$read_all")
whole_ratio=$(ratio "$whole" "$c")
whole_rss=$(peak_rss_kib "$kestrum" "$cfg" /PREVIEW)
mv "$bench_work/CHECKPOINT.KEPT" "$bbs/LOCKOUTS.IDX"
mv "$bbs/LOCKOUTS.JNL" "$bench_work/JOURNAL.KEPT"
: > "$bbs/LOCKOUTS.JNL"
{ read -r empty; } < <(hyperfine_medians "$runs" "$kestrum '$cfg' /PREVIEW")
mv "$bench_work/JOURNAL.KEPT" "$bbs/LOCKOUTS.JNL"

print_load
printf 'journal: %d bytes, %d events; user file: %d records; drop file: %d records\n' \
  "$journal_bytes" "$journal_events" "$users" "$drops"
printf 'medians of %d pairs of %d runs each\n' "$pairs" "$runs"
printf '/PREVIEW:                     %9s ms  (peak %s KiB)\n' \
  "$(ms "$(median "${preview_us[@]}")")" "$rss"
printf 'cat of the three files:       %9s ms\n' "$(ms "$(median "${cat_us[@]}")")"
printf '/PREVIEW / cat:               %9s x   (goal: 2 at most)\n' \
  "$(median "${ratios[@]}")"
printf '/PREVIEW, empty journal:      %9s ms\n' "$(ms "$empty")"
printf '/PREVIEW, journal read whole: %9s ms  (%s x cat, peak %s KiB)\n' \
  "$(ms "$whole")" "$whole_ratio" "$whole_rss"
printf 'checkpoint: %d bytes; carried over the sweep'"'"'s append: %s\n' \
  "$(stat -c %s "$bbs/LOCKOUTS.IDX")" "$carried"
