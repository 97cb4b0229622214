#!/usr/bin/env bash
# Measures kestrum's browser through a pseudo-terminal on a 32,000-user BBS
# user file: the bytes sent and the wall time of each PgDn (from the key to
# the frame's last byte), and of the whole screen drawn again after the
# window went to 60x20 and back to 80x25, and after Ctrl-L; and of the list
# (key L): its opening, a page and a move of the bar. A benchmark, not
# a test: nothing is asserted. A full screen is some 2,000 cells; a PgDn
# sends only the cells of the record band that changed.
#
# Usage: bench/browser_pty_bench.sh [KESTRUM_BINARY] [USERS] [DROPS] [PAGES]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
kestrum=${1:-$here/../build/kestrum}
users=${2:-32000}
drops=${3:-500}
pages=${4:-400}
[[ -x $kestrum ]] || { echo "no kestrum binary at $kestrum" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
${CXX:-c++} -O2 -std=c++17 -o "$work/gen" "$here/lockout_sweep_gen.cc"
${CXX:-c++} -O2 -std=c++17 -o "$work/driver" "$here/browser_pty_driver.cc"
"$work/gen" "$work/tree" "$users" "$drops"

printf 'user file: %d records (%d bytes); drop file: %d records; %d PgDn\n' \
  "$users" "$(stat -c %s "$work/tree/BBS/MWORK/USERS.DAT")" "$drops" "$pages"
DOS_DRIVE_C="$work/tree" "$work/driver" "$kestrum" 'C:\BBS\KESTRUM.CFG' "$pages"
