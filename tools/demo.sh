#!/usr/bin/env bash
# Shows tolvane at work on the demo BBS of examples/demo-bbs: builds it,
# copies the demo BBS into a fresh directory, checks its set-up (tolvane
# --check, kestrum --check), runs tolvane there as the BBS runs it after a
# call whose carrier dropped, and shows what it wrote.
#
#   tools/demo.sh
#
# Needs only cmake and a C++ compiler. The build goes to build/ (set
# DEMO_BUILD_DIR for another directory); the demo BBS copy stays for you to
# look at, and its path is printed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEMO_BUILD_DIR:-$root/build}

bold=$'\e[1m' plain=$'\e[0m'
[[ -t 1 ]] || bold='' plain=''
heading() { printf '\n%s== %s ==%s\n' "$bold" "$*" "$plain"; }

# A display file as the console shows CP437 text: each byte as its IBM PC
# glyph, the control bytes too (ESC as ←, Ctrl-Z as →), so that no escape
# sequence of a drop screen clears the screen or changes its colours; a CR LF
# line end ends the line. Without iconv, cat -v makes the bytes visible.
cp437_controls='
  s/\o000/ /g; s/\x01/☺/g; s/\x02/☻/g; s/\x03/♥/g; s/\x04/♦/g; s/\x05/♣/g; s/\x06/♠/g; s/\x07/•/g; s/\x08/◘/g
  s/\x09/○/g; s/\x0b/♂/g; s/\x0c/♀/g; s/\x0d/♪/g; s/\x0e/♫/g; s/\x0f/☼/g; s/\x10/►/g; s/\x11/◄/g
  s/\x12/↕/g; s/\x13/‼/g; s/\x14/¶/g; s/\x15/§/g; s/\x16/▬/g; s/\x17/↨/g; s/\x18/↑/g; s/\x19/↓/g
  s/\x1a/→/g; s/\x1b/←/g; s/\x1c/∟/g; s/\x1d/↔/g; s/\x1e/▲/g; s/\x1f/▼/g; s/\x7f/⌂/g'
show_text() {
  if command -v iconv >/dev/null; then
    sed 's/\r$//' "$1" | iconv -f CP437 -t UTF-8 | LC_ALL=C sed "$cp437_controls"
  else
    sed 's/\r$//' "$1" | cat -v
  fi
}

heading "Building tolvane (Release) in $build"
# No generator is named, as in the sysop's guide's build commands: a folder
# either of them made keeps the generator it was made with.
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
         -DDROPSUITE_TESTS=OFF &&
       cmake --build "$build" --target tolvane; } \
       >"$build/demo-build.log" 2>&1; then
  cat "$build/demo-build.log" >&2
  exit 1
fi
echo "built $build/tolvane"
# kestrum, the drop data editor, for the suggestions at the end.
have_kestrum=no
if cmake --build "$build" --target kestrum >>"$build/demo-build.log" 2>&1; then
  have_kestrum=yes
fi

demo=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-demo.XXXXXX")
cp -R "$root/examples/demo-bbs/." "$demo/"
before=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-demo-before.XXXXXX")
cp -R "$demo/." "$before/"
trap 'rm -rf "$before"' EXIT

heading "First the set-up check: DOS_DRIVE_C=$demo tolvane --check C:\\BBS\\TOLVANE.CFG"
# It writes nothing; its exit status is 1 when it finds an error.
if ! (cd "$demo" && DOS_DRIVE_C="$demo" "$build/tolvane" --check 'C:\BBS\TOLVANE.CFG'); then
  echo "the demo BBS's set-up has an error" >&2
  exit 1
fi
if [[ $have_kestrum == yes ]]; then
  heading "And kestrum's: kestrum --check C:\\BBS\\KESTRUM.CFG"
  (cd "$demo" && DOS_DRIVE_C="$demo" "$build/kestrum" --check 'C:\BBS\KESTRUM.CFG') ||
    { echo "the demo BBS's set-up has an error" >&2; exit 1; }
fi

heading "The last entries of C:\\BBS\\MWORK\\CALLERS.LOG"
tail -n 9 "$demo/BBS/MWORK/CALLERS.LOG" | sed 's/\r$//'

heading "Running: DOS_DRIVE_C=$demo tolvane C:\\BBS\\TOLVANE.CFG"
(cd "$demo" && DOS_DRIVE_C="$demo" "$build/tolvane" 'C:\BBS\TOLVANE.CFG')

heading "Files that tolvane wrote"
(cd "$demo" && find . -type f | sort) | while read -r file; do
  if [[ ! -e "$before/$file" ]]; then
    echo "  new      ${file#./}"
  elif ! cmp -s "$before/$file" "$demo/$file"; then
    echo "  changed  ${file#./}"
  fi
done

heading "C:\\BBS\\DROP.DAT (60-byte records) before and after"
echo "before:"
od -A d -t x1z -w20 "$before/BBS/DROP.DAT"
echo "after (John Q Public's record 3: new date, time, node, count 2, call waiting 0):"
od -A d -t x1z -w20 "$demo/BBS/DROP.DAT"

for file in BBS/DISPLAY/3.ANS BBS/DISPLAY/3.BBS BBS/DISPLAY/3.RIP \
            BBS/DISPLAY/1.ANS BBS/DISPLAY/1.BBS BBS/DROP.LOG; do
  heading "C:\\${file//\//\\}"
  show_text "$demo/$file"
done

heading "Try more"
cat <<MORE
The demo BBS stays in $demo
  Check its set-up again (writes nothing):
    DOS_DRIVE_C=$demo $build/tolvane --check 'C:\\BBS\\TOLVANE.CFG'
  Run tolvane again (the drop is counted again and the screens appended):
    DOS_DRIVE_C=$demo $build/tolvane 'C:\\BBS\\TOLVANE.CFG'
MORE
if [[ $have_kestrum == yes ]]; then
  cat <<MORE
  Browse the drop records with kestrum (needs a terminal of at least 80x24):
    DOS_DRIVE_C=$demo $build/kestrum 'C:\\BBS\\KESTRUM.CFG'
  Lock out every caller with 3 drops or more:
    DOS_DRIVE_C=$demo $build/kestrum 'C:\\BBS\\KESTRUM.CFG' /LOCKOUT
MORE
fi
echo "  Remove it when done: rm -r $demo"
