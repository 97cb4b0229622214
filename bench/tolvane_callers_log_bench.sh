#!/usr/bin/env bash
# Times tolvane's callers log scan on a 512 MiB callers log whose last entry
# lost carrier, against cat reading the same file twice (tolvane reads it
# twice: once to count the separator lines, once to reach the last entry).
# Prints both times, their ratio and tolvane's peak resident memory.
#
#   bench/tolvane_callers_log_bench.sh [path/to/tolvane] [size in MiB]
#
# Without a path, tolvane is built (Release) into build-tolvane-bench/. The log is made
# in a temporary directory that is removed afterwards.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tolvane=${1:-}
size_mib=${2:-512}
runs=5

if [[ -z "$tolvane" ]]; then
  build=$root/build-tolvane-bench
  mkdir -p "$build"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
           -DDROPSUITE_TESTS=OFF &&
         cmake --build "$build" --target tolvane; } >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    exit 1
  fi
  tolvane=$build/tolvane
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- The BBS tree: C:\BBS with the callers log, TRIBBS.SYS and screens ------
mkdir -p "$work/BBS/MWORK" "$work/BBS/DISPLAY"
crlf() { printf '%s\r\n' "$@"; }
crlf C:\\BBS C:\\BBS C:\\BBS\\DROP.ANS C:\\BBS\\DROP.ASC C:\\BBS\\DROP.RIP \
  RED GREEN 1 SYSOPSCREEN=NO RIP=NO DAT=NO LOG=NO C:\\BBS\\DROP.DAT \
  C:\\BBS\\DROP.LOG >"$work/TOLVANE.CFG"
crlf 17 "John Q Public" secret 50 x x x 555-0100 "Salem, OR" x 1 x x x x x x \
  Sysop JQP >"$work/BBS/TRIBBS.SYS"
crlf "Please hang up properly." >"$work/BBS/DROP.ANS"
crlf "Please hang up properly." >"$work/BBS/DROP.ASC"

# One MiB of ordinary entries, repeated, then the entry of the dropped call.
block=$work/block
{
  n=0
  while (( $(stat -c %s "$block" 2>/dev/null || echo 0) < 1048576 )); do
    for ((i = 0; i < 500; ++i, ++n)); do
      crlf '****************************************' \
        "Call $n on node $((n % 8 + 1)) - 03-15-2026 12:$((n % 60))" \
        "Caller: CALLER NUMBER $n from SOMEWHERE, ST" \
        "Baud rate: 28800   Emulation: ANSI" \
        "Downloaded: FILE$n.ZIP (123456 bytes)" \
        "Logged off normally after $((n % 90)) minutes"
    done >>"$block"
  done
}
log=$work/BBS/MWORK/CALLERS.LOG
block_size=$(stat -c %s "$block")
repeats=$(( (size_mib * 1048576 + block_size - 1) / block_size ))
for ((i = 0; i < repeats; ++i)); do cat "$block"; done >"$log"
crlf '****************************************' "Caller: JOHN Q PUBLIC" \
  "Loss of carrier detected!" >>"$log"
rm "$block"
echo "callers log: $(stat -c %s "$log") bytes"

# Warm the page cache so both programs read from memory.
cat "$log" >/dev/null

run_tolvane() {
  (cd "$work" && DOS_DRIVE_C="$work" "$tolvane" 'C:\TOLVANE.CFG' >/dev/null)
}
run_cat() { cat "$log" "$log" >/dev/null; }

# The best of $runs runs, in seconds.
best_of() {
  local best=
  for ((r = 0; r < runs; ++r)); do
    local start end t
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [[ -z "$best" ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" \
    "cd '$work' && DOS_DRIVE_C='$work' '$tolvane' 'C:\\TOLVANE.CFG' >/dev/null" \
    "cat '$log' '$log' >/dev/null"
fi
t_tolvane=$(best_of run_tolvane)
t_cat=$(best_of run_cat)
printf 'tolvane:            %.3f s\n' "$t_tolvane"
printf 'cat (file twice):   %.3f s\n' "$t_cat"
printf 'ratio tolvane/cat:  %.2f (target: 2.00 or less)\n' \
  "$(echo "$t_tolvane / $t_cat" | bc -l)"

if [[ -x /usr/bin/time ]]; then
  rss=$(cd "$work" && DOS_DRIVE_C="$work" /usr/bin/time -f '%M' \
    "$tolvane" 'C:\TOLVANE.CFG' 2>&1 >/dev/null | tail -n 1)
  printf 'tolvane peak RSS:   %d KiB (target: under 16384 KiB)\n' "$rss"
fi
(cd "$work" && DOS_DRIVE_C="$work" "$tolvane" 'C:\TOLVANE.CFG' | tail -n 4)
