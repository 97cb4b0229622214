#!/usr/bin/env bash
# Times kestrum's lockout sweep of 5,000 drop records against a 20,000-user
# BBS user file, beside `cat` reading that user file 2,500 times in one
# shell, and prints the ratio. A benchmark, not a test: nothing is asserted.
#
# Then, when GNU time is there, the sweep's peak resident memory for small and
# large files of each kind.
#
# Usage: bench/lockout_sweep_bench.sh [KESTRUM_BINARY] [USERS] [DROPS]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kestrum=${1:-$here/../build/kestrum}
users=${2:-20000}
drops=${3:-5000}
reads=2500
[[ -x $kestrum ]] || { echo "no kestrum binary at $kestrum" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
${CXX:-c++} -O2 -std=c++17 -o "$work/gen" "$here/lockout_sweep_gen.cc"
"$work/gen" "$work/tree" "$users" "$drops"
users_file=$work/tree/BBS/MWORK/USERS.DAT
cp "$users_file" "$work/USERS.ORIG"

micros() { local t=${EPOCHREALTIME/./}; echo $((10#$t)); }
seconds() { printf '%d.%06d' $(($1 / 1000000)) $(($1 % 1000000)); }

best_sweep=0
for round in 1 2 3; do
  cp "$work/USERS.ORIG" "$users_file"
  start=$(micros)
  DOS_DRIVE_C="$work/tree" "$kestrum" 'C:\BBS\KESTRUM.CFG' /LOCKOUT > "$work/out"
  t=$(($(micros) - start))
  if ((best_sweep == 0 || t < best_sweep)); then best_sweep=$t; fi
done
locked=$(grep -c '^Locking User Out: ' "$work/out" || true)

best_cat=0
for round in 1 2 3; do
  start=$(micros)
  bash -c 'for ((i = 0; i < $2; i++)); do cat "$1"; done > /dev/null' \
    _ "$users_file" "$reads"
  t=$(($(micros) - start))
  if ((best_cat == 0 || t < best_cat)); then best_cat=$t; fi
done

ratio10=$((best_cat * 10 / best_sweep))
printf 'user file: %d records (%d bytes); drop file: %d records\n' \
  "$users" "$(stat -c %s "$users_file")" "$drops"
printf 'sweep (best of 3):               %s s  (%d users locked out)\n' \
  "$(seconds "$best_sweep")" "$locked"
printf 'cat user file x%d (best of 3): %s s\n' "$reads" "$(seconds "$best_cat")"
printf 'ratio cat / sweep:               %d.%d x (goal: at least 5)\n' \
  $((ratio10 / 10)) $((ratio10 % 10))

if [[ -x /usr/bin/time ]]; then
  echo 'peak resident memory of a sweep (users x drops):'
  for sizes in "1000 500" "1000 $drops" "$users 500" "$users $drops"; do
    read -r u d <<< "$sizes"
    rm -rf "$work/mem"
    "$work/gen" "$work/mem" "$u" "$d"
    kb=$(DOS_DRIVE_C="$work/mem" /usr/bin/time -f %M "$kestrum" \
           'C:\BBS\KESTRUM.CFG' /LOCKOUT 2>&1 > /dev/null)
    printf '  %6d x %5d: %6d KiB\n' "$u" "$d" "$kb"
  done
  echo '  (a look-up reads the user file in blocks of 128 KiB into one buffer; the'
  echo '  program allocates nothing per record of either file)'
fi
