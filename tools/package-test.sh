#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root (dpkg -x, nothing
# is installed on the machine) and tries it out from there:
#   - lintian -I --pedantic on the package, when lintian is installed: any E:
#     or W: tag fails;
#   - the package's name, version, maintainer, dependencies and contents
#     (programs, manual pages gzipped, copyright and changelog, examples);
#   - the copyright file in Debian's machine-readable format, its licence text
#     that of LICENSE;
#   - tolvane --version and kestrum --version against the project version,
#     the copyright of LICENSE and the MIT licence, and --help;
#   - the manual pages' version, and their rendering with man -l, groff -ww
#     and mandoc -Tlint (each when installed);
#   - every relative link of the sysop's guide, in the source tree and as
#     installed; the README's apt-get line against the packages of .ci/run;
#   - tolvane and kestrum /LOCKOUT on a copy of the demo BBS, and
#     tools/demo.sh, which must print no escape byte;
#   - the wiring examples on a drive C laid out as the sysop's guide describes:
#     the UNIX line of NODE1.BAT (run as dosemu2 runs it: the words as argv,
#     no shell), the ExecStart of kestrum-lockout.service and the command of
#     kestrum-lockout.cron, with the drive mapping of drives.env;
#   - the systemd units with systemd-analyze verify, when it is there.
#
# Usage: tools/package-test.sh [BUILD_DIR]     (default: build-package)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build-package}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")
checks=0

fail() {
  echo "FAIL: $*" >&2
  echo "(scratch files kept in $scratch)" >&2
  exit 1
}
ok() {
  checks=$((checks + 1))
  echo "ok - $*"
}
# expect_line FILE TEXT: FILE has a line that is exactly TEXT.
expect_line() {
  grep -qxF -- "$2" "$1" || { cat "$1" >&2; fail "$1 lacks the line: $2"; }
}
# le16 FILE OFFSET: the little-endian 16-bit integer at OFFSET.
le16() {
  od -An -tu2 --endian=little -j "$2" -N 2 "$1" | tr -d ' '
}

version=$(sed -n 's/^project(dropsuite VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"
# The package's version is the Debian changelog's: the project version and a
# Debian revision.
deb_version=$(sed -n '1s/^dropsuite (\([^)]*\)).*/\1/p' "$src/cmake/debian/changelog.in")
[ "${deb_version%-*}" = "$version" ] ||
  fail "the Debian changelog's first entry is $deb_version, not $version-N: add one"
copyright=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
[ -n "$copyright" ] || fail "LICENSE has no copyright line"

# check_links FILE BASE: every relative link target of the Markdown FILE
# exists below the directory BASE.
check_links() {
  local target count=0
  while read -r target; do
    target=${target%%#*}
    [ -n "$target" ] || continue
    [ -e "$2/$target" ] || fail "$1 links to $target, which is not there"
    count=$((count + 1))
  done < <(grep -o '\]([^)]*)' "$1" | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*:')
  echo "$count"
}

# --- Build the package -------------------------------------------------------
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# A package that Debian's tools accept names its maintainer's address: the
# one setting of whoever supplies a build. This test's build gives one that
# can reach nobody (.invalid); a build without one is checked by the suite.
bug_address=package-test@dropsuite.invalid
cmake -S "$src" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
      -DDROPSUITE_TESTS=OFF -DDROPSUITE_WERROR=OFF \
      -DDROPSUITE_BUG_ADDRESS="$bug_address" >"$scratch/cmake.log" 2>&1 ||
  { cat "$scratch/cmake.log" >&2; fail "cmake configure"; }
cmake --build "$build" >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log" >&2; fail "build"; }
# A staged install below another prefix: everything lands below DESTDIR.
DESTDIR=$scratch/stage cmake --install "$build" --prefix /opt/dropsuite \
  >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; fail "cmake --install"; }
for path in bin/tolvane bin/kestrum share/man/man1/tolvane.1.gz share/man/man1/kestrum.1.gz \
            share/man/man5/dropsuite.cfg.5.gz share/doc/dropsuite/examples/wiring/TOLVANE.CFG \
            share/doc/dropsuite/examples/wiring/KESTRUM.CFG; do
  [ -f "$scratch/stage/opt/dropsuite/$path" ] || fail "DESTDIR install lacks $path"
done
outside=$(find "$scratch/stage" -mindepth 1 -maxdepth 1 ! -name opt)
[ -z "$outside" ] || fail "DESTDIR install wrote outside the prefix: $outside"
ok "DESTDIR=... cmake --install --prefix /opt/dropsuite stages the GNU layout"

rm -f "$build"/dropsuite_*.deb
(cd "$build" && cpack -G DEB) >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$build"/dropsuite_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}
ok "cpack built $(basename "$deb")"

# --- lintian ------------------------------------------------------------------
if command -v lintian >/dev/null; then
  lintian -I --pedantic "$deb" >"$scratch/lintian.out" 2>&1 || true
  cat "$scratch/lintian.out"
  if grep -q '^[EW]: ' "$scratch/lintian.out"; then
    fail "lintian reports errors or warnings"
  fi
  ok "lintian -I --pedantic: no E: or W: tag ($(grep -c '^[IPX]: ' "$scratch/lintian.out") I:/P:/X: notes)"
else
  echo "skip - lintian is not installed"
fi

# --- The package's control fields and contents -------------------------------
[ "$(dpkg-deb -f "$deb" Package)" = dropsuite ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$deb_version" ] || fail "package version"
maintainer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$build/debian/changelog.Debian")
[ -n "$maintainer" ] && [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
  fail "Maintainer $(dpkg-deb -f "$deb" Maintainer) is not the changelog's $maintainer"
[ "$maintainer" = "The dropsuite developers <$bug_address>" ] ||
  fail "Maintainer $maintainer does not name the build's bug address"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6; do
  [[ ",$depends," == *[\ ,]$lib[\ ,\(]* ]] || fail "Depends lacks $lib: $depends"
done
ok "control: dropsuite $deb_version, Maintainer: $maintainer, Depends: $depends"

dpkg -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$scratch/contents"
for path in /usr/bin/tolvane /usr/bin/kestrum \
            /usr/share/man/man1/tolvane.1.gz /usr/share/man/man1/kestrum.1.gz \
            /usr/share/man/man5/dropsuite.cfg.5.gz \
            /usr/share/doc/dropsuite/copyright \
            /usr/share/doc/dropsuite/changelog.Debian.gz \
            /usr/share/doc/dropsuite/SYSOP.md \
            /usr/share/doc/dropsuite/examples/wiring/TOLVANE.CFG \
            /usr/share/doc/dropsuite/examples/wiring/KESTRUM.CFG \
            /usr/share/doc/dropsuite/examples/wiring/NODE1.BAT \
            /usr/share/doc/dropsuite/examples/wiring/kestrum-lockout.cron \
            /usr/share/doc/dropsuite/examples/wiring/kestrum-lockout.service \
            /usr/share/doc/dropsuite/examples/wiring/kestrum-lockout.timer \
            /usr/share/doc/dropsuite/examples/wiring/tolvane-watch@.service \
            /usr/share/doc/dropsuite/examples/fail2ban/filter.d/dropsuite.conf \
            /usr/share/doc/dropsuite/examples/fail2ban/jail.d/dropsuite.local; do
  grep -qxF "$path" "$scratch/contents" || fail "dpkg -c lacks $path"
done
if [ -d "$src/examples/demo-bbs" ]; then
  grep -q '^/usr/share/doc/dropsuite/examples/demo-bbs/' "$scratch/contents" ||
    fail "dpkg -c lacks the demo BBS"
fi
ok "dpkg -c lists the programs, the manual pages, copyright, changelog and examples"

root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin
docs=$root/usr/share/doc/dropsuite

# --- Licence ------------------------------------------------------------------
copyright_file=$docs/copyright
expect_line "$copyright_file" 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
expect_line "$copyright_file" "Copyright: $copyright"
expect_line "$copyright_file" 'License: Expat'
diff <(sed -n '/^License: /,$p' "$copyright_file" | tail -n +2 | sed 's/^ //; s/^\.$//') \
     <(sed '1,/^Copyright (c) /d' "$src/LICENSE" | sed '/./,$!d') >"$scratch/licence.diff" ||
  { cat "$scratch/licence.diff" >&2; fail "the copyright file's licence is not LICENSE's"; }
ok "copyright: machine-readable, $copyright, the text of LICENSE"

# --- Versions and manual pages -----------------------------------------------
for program in tolvane kestrum; do
  "$bin/$program" --version >"$scratch/$program.version"
  [ "$(head -n 1 "$scratch/$program.version")" = "$program (dropsuite) $version" ] ||
    fail "$program --version printed: $(head -n 1 "$scratch/$program.version")"
  expect_line "$scratch/$program.version" "Copyright (C) $copyright"
  grep -q '^License MIT' "$scratch/$program.version" || fail "$program --version names no licence"
  "$bin/$program" --help >"$scratch/$program.help"
  grep -q "^Usage: $program " "$scratch/$program.help" || fail "$program --help has no usage line"
  for word in DOS_DRIVE_X NO_COLOR "$program(1)"; do
    grep -qF -- "$word" "$scratch/$program.help" || fail "$program --help does not name $word"
  done
  [ "$(tail -n 1 "$scratch/$program.help")" = "Report bugs to: <$bug_address>" ] ||
    fail "$program --help ends: $(tail -n 1 "$scratch/$program.help")"
done
ok "tolvane and kestrum --version: $version, Copyright (C) $copyright, License MIT; --help"

for page in man1/tolvane.1 man1/kestrum.1 man5/dropsuite.cfg.5; do
  file=$root/usr/share/man/$page.gz
  # gzip -n: no file name (flag bit 3) and no time stamp in the header.
  [ "$(od -An -tx1 -j 3 -N 5 "$file" | tr -d ' ')" = 0000000000 ] ||
    fail "$page.gz keeps a name or time stamp (not gzip -n)"
  # Unpacked under its own name: mandoc checks the section against it.
  unpacked=$scratch/${page#*/}
  zcat "$file" >"$unpacked"
  grep -q "^\.TH .* \"dropsuite $version\"" "$unpacked" || fail "$page: version"
  case $page in
    man1/*) expect_line "$unpacked" "Report bugs to <$bug_address>." ;;
  esac
  if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$unpacked" 2>&1) || true
    [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
  fi
  if command -v mandoc >/dev/null; then
    warnings=$(mandoc -Tlint -W style "$unpacked" 2>&1) || true
    [ -z "$warnings" ] || fail "$page: mandoc -Tlint: $warnings"
  fi
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l -P cat "$file" >"$unpacked.txt" 2>"$unpacked.err" ||
      { cat "$unpacked.err" >&2; fail "man -l $page"; }
    grep -q '^NAME' "$unpacked.txt" || fail "man -l $page shows no NAME"
  fi
done
if command -v man >/dev/null; then
  MANPATH=$root/usr/share/man MANWIDTH=80 man -P cat tolvane >"$scratch/man.txt" 2>/dev/null ||
    true
  grep -q 'DOS_DRIVE_A' "$scratch/man.txt" || fail "man tolvane from the package"
fi
ok "manual pages: gzipped, version $version, man -l, groff -ww and mandoc -Tlint clean"

# --- The sysop's guide's links -------------------------------------------------
links=$(check_links "$src/doc/SYSOP.md" "$src/doc")
check_links "$docs/SYSOP.md" "$docs" >/dev/null
ok "the sysop's guide's $links relative links resolve in the source tree and installed"

# --- The README's packages -----------------------------------------------------
# The one apt-get line of the README names what .ci/run installs.
words() { tr -s ' \n' '\n\n' | grep . | sort; }
readme_packages=$(sed -n 's/^sudo apt-get install //p' "$src/README.md" | words)
ci_packages=$(sed -n '/^packages=(/,/)/p' "$src/.ci/run" | sed 's/^packages=(//; s/)$//' | words)
[ -n "$readme_packages" ] || fail "README.md has no line: sudo apt-get install ..."
[ "$readme_packages" = "$ci_packages" ] ||
  fail "README.md's apt-get line and .ci/run's packages differ: $(diff <(echo "$readme_packages") <(echo "$ci_packages") | grep '^[<>]' | tr '\n' ' ')"
ok "README.md's apt-get line names the $(echo "$ci_packages" | wc -l) packages .ci/run installs"

# --- The demo BBS -------------------------------------------------------------
# Installed byte for byte (CR LF line ends and all), and the programs run on a
# copy as tools/demo.sh shows: drive C is the copy, the configuration
# C:\BBS\TOLVANE.CFG.
if [ -d "$src/examples/demo-bbs" ]; then
  diff -r "$src/examples/demo-bbs" "$docs/examples/demo-bbs" >/dev/null ||
    fail "the packaged demo BBS differs from examples/demo-bbs"
  demo=$scratch/demo
  cp -R "$docs/examples/demo-bbs" "$demo"
  env -i PATH=/usr/bin:/bin "DOS_DRIVE_C=$demo" "$bin/tolvane" 'C:\BBS\TOLVANE.CFG' \
    >"$scratch/demo-tolvane.out" 2>&1
  expect_line "$scratch/demo-tolvane.out" 'Carrier Loss Has Been Detected!!!'
  expect_line "$scratch/demo-tolvane.out" 'Writing Log: C:\BBS\DROP.LOG'
  grep -q '^Sending Drop Screens to: .' "$scratch/demo-tolvane.out" ||
    fail "tolvane on the demo sent no drop screens"
  if grep -q 'File Not Found\|Error' "$scratch/demo-tolvane.out"; then
    cat "$scratch/demo-tolvane.out" >&2; fail "tolvane on the demo reported an error"
  fi
  cmp -s "$src/examples/demo-bbs/BBS/DROP.DAT" "$demo/BBS/DROP.DAT" &&
    fail "tolvane on the demo did not count the drop"
  [ -s "$demo/BBS/DROP.LOG" ] || fail "tolvane on the demo wrote no log"
  ok "tolvane from the package counts the demo BBS's drop and writes its log"

  env -i PATH=/usr/bin:/bin "DOS_DRIVE_C=$demo" "$bin/kestrum" 'C:\BBS\KESTRUM.CFG' /LOCKOUT \
    >"$scratch/demo-kestrum.out" 2>&1
  expect_line "$scratch/demo-kestrum.out" 'Checking Dropped Carrier Count...'
  grep -q '^Locking User Out: .' "$scratch/demo-kestrum.out" ||
    { cat "$scratch/demo-kestrum.out" >&2; fail "the sweep locked nobody out on the demo"; }
  cmp -s "$src/examples/demo-bbs/BBS/MWORK/USERS.DAT" "$demo/BBS/MWORK/USERS.DAT" &&
    fail "the sweep did not write USERS.DAT"
  ok "kestrum /LOCKOUT from the package locks out the demo's repeat dropper"
fi

# --- tools/demo.sh ------------------------------------------------------------
# The README's first command, in the package's build (the same Release build
# without tests): it shows the display files with their escapes made visible,
# so nothing it prints (not on a terminal) holds an escape byte.
if [ -d "$src/examples/demo-bbs" ]; then
  DEMO_BUILD_DIR=$build TMPDIR=$scratch "$src/tools/demo.sh" >"$scratch/demo.out" 2>&1 ||
    { cat "$scratch/demo.out" >&2; fail "tools/demo.sh"; }
  grep -q 'Carrier Loss Has Been Detected!!!' "$scratch/demo.out" ||
    { cat "$scratch/demo.out" >&2; fail "tools/demo.sh showed no carrier loss"; }
  if grep -q $'\e' "$scratch/demo.out"; then
    grep -n $'\e' "$scratch/demo.out" | cat -v >&2
    fail "tools/demo.sh printed an escape byte"
  fi
  ok "tools/demo.sh runs the demo and prints no escape byte"

  # The guide's build commands and tools/demo.sh share one build folder: the
  # guide's configure line works on the folder that the demo made, with the
  # generator the demo chose.
  guide_configure=$(grep -m 1 '^cmake -S \. -B build ' "$src/doc/SYSOP.md")
  [ -n "$guide_configure" ] || fail "SYSOP.md has no line cmake -S . -B build ..."
  shared=$scratch/shared-build
  DEMO_BUILD_DIR=$shared TMPDIR=$scratch "$src/tools/demo.sh" >"$scratch/demo-shared.out" 2>&1 ||
    { cat "$scratch/demo-shared.out" >&2; fail "tools/demo.sh in a new folder"; }
  (cd "$src" && eval "${guide_configure/ -B build / -B \"\$shared\" }") \
    >"$scratch/guide-configure.log" 2>&1 ||
    { cat "$scratch/guide-configure.log" >&2; fail "the guide's configure line on the demo's build folder"; }
  ok "the guide's configure line reuses the build folder of tools/demo.sh"
fi

# The guide names the package file as cpack calls it.
grep -qF "build/dropsuite_${deb_version}_" "$src/doc/SYSOP.md" ||
  fail "SYSOP.md does not name the package file $(basename "$deb")"

# --- The wiring examples on a drive C as SYSOP.md lays it out ---------------
# C:\BBS is the BBS, C:\BBS\NODE1 node 1 with its TRIBBS.SYS and TOLVANE.CFG.
# Some host names are in lower case: the DOS names still find them.
drive_c=$scratch/drive_c
mkdir -p "$drive_c/BBS/NODE1" "$drive_c/BBS/mwork" "$drive_c/BBS/Display" \
         "$scratch/etc" "$scratch/log"
cp "$docs/examples/wiring/TOLVANE.CFG" "$drive_c/BBS/NODE1/TOLVANE.CFG"
cp "$docs/examples/wiring/KESTRUM.CFG" "$drive_c/BBS/KESTRUM.CFG"
crlf() { printf '%s\r\n' "$@"; }
crlf '****************************************' 'Caller: JOHN DOE' \
     '****************************************' 'Caller: JANE ROE' \
     'Loss of carrier detected!' >"$drive_c/BBS/mwork/CALLERS.LOG"
crlf 17 'JANE ROE' SECRET 20 x x x 555-0100 'SPRINGFIELD, IL' x 1 \
     x x x x x x 'HAL SYSOP' JR >"$drive_c/BBS/NODE1/TRIBBS.SYS"
crlf 'We lost you! Please call again.' >"$drive_c/BBS/DROP.ANS"
crlf 'We lost you! Please call again.' >"$drive_c/BBS/DROP.ASC"
# USERS.DAT: two 256-byte records, JOHN DOE and JANE ROE, not locked out.
{ printf 'JOHN DOE'; head -c 248 /dev/zero; printf 'JANE ROE'; head -c 248 /dev/zero; } \
  >"$drive_c/BBS/mwork/USERS.DAT"
sed "s|^DOS_DRIVE_C=.*|DOS_DRIVE_C=$drive_c|" "$docs/examples/wiring/drives.env" \
  >"$scratch/etc/drives.env"
grep -q "^DOS_DRIVE_C=$drive_c\$" "$scratch/etc/drives.env" || fail "drives.env has no DOS_DRIVE_C line"

# with_drives CMD...: runs CMD with the environment of drives.env only, as a
# started emulator, cron or systemd would pass it.
with_drives() {
  env -i PATH=/usr/bin:/bin $(grep -v '^#' "$scratch/etc/drives.env") "$@"
}

# NODE1.BAT's UNIX line, as dosemu2's UNIX runs it: its words are the argv.
unix_line=$(tr -d '\r' <"$docs/examples/wiring/NODE1.BAT" | grep '^UNIX ')
set -f
read -r -a words <<<"$unix_line"
set +f
[ "${words[1]}" = /usr/bin/tolvane ] || fail "NODE1.BAT runs ${words[1]}"
for run in 1 2 3; do
  with_drives "$root${words[1]}" "${words[@]:2}" >"$scratch/tolvane.$run.out" 2>&1
done
out=$scratch/tolvane.3.out
expect_line "$out" 'Carrier Loss Has Been Detected!!!'
expect_line "$out" 'Sending Drop Screens to: JANE ROE'
expect_line "$out" 'Notifying HAL SYSOP of carrier loss...'
expect_line "$out" 'Writing Log: C:\BBS\DROP.LOG'
if grep -q 'File Not Found\|Error' "$out"; then cat "$out" >&2; fail "tolvane reported an error"; fi
data=$drive_c/BBS/DROP.DAT
[ "$(stat -c %s "$data")" = 60 ] || fail "DROP.DAT is not one record"
[ "$(le16 "$data" 54)" = 3 ] || fail "DropCount after three drops: $(le16 "$data" 54)"
for f in Display/17.ANS Display/17.BBS Display/1.ANS Display/1.BBS DROP.LOG; do
  [ -s "$drive_c/BBS/$f" ] || fail "tolvane did not write C:\\BBS\\$f"
done
[ "$(grep -c 'We lost you' "$drive_c/BBS/Display/17.ANS")" = 3 ] ||
  fail "17.ANS does not hold three drop screens"
ok "NODE1.BAT's UNIX line runs tolvane on the wiring's TOLVANE.CFG (3 drops counted)"

# The sweep in the guide's layout of several nodes ("Several nodes at once"):
# node 1's configuration leads to its own folder, C:\BBS\NODE1, where its
# callers log is; the users stay in C:\BBS\MWORK, which only the sweep's
# C:\BBS\KESTRUM.CFG leads to. Node 1's file is put back after the sweeps.
cp "$drive_c/BBS/NODE1/TOLVANE.CFG" "$scratch/NODE1.CFG"
{ crlf 'C:\BBS\NODE1'; tail -n +2 "$scratch/NODE1.CFG"; } >"$drive_c/BBS/NODE1/TOLVANE.CFG"
mkdir -p "$drive_c/BBS/NODE1/MWORK"
# no_node_users OUT: the sweep found its users where they are, and made no
# user file of node 1's, nor said that it found nobody.
no_node_users() {
  [ ! -e "$drive_c/BBS/NODE1/MWORK/USERS.DAT" ] || fail "the sweep made C:\BBS\NODE1\MWORK\USERS.DAT"
  if grep -q 'warning' "$1"; then cat "$1" >&2; fail "the sweep warned"; fi
}

# kestrum-lockout.service's ExecStart, with the environment of drives.env.
exec_start=$(sed -n 's/^ExecStart=//p' "$docs/examples/wiring/kestrum-lockout.service")
set -f
read -r -a words <<<"$exec_start"
set +f
with_drives "$root${words[0]}" "${words[@]:1}" >"$scratch/service.out" 2>&1
expect_line "$scratch/service.out" 'Checking Dropped Carrier Count...'
expect_line "$scratch/service.out" 'Locking User Out: JANE ROE'
[ "$(le16 "$drive_c/BBS/mwork/USERS.DAT" $((256 + 147)))" = 1 ] || fail "JANE ROE not locked out"
[ "$(le16 "$drive_c/BBS/mwork/USERS.DAT" 147)" = 0 ] || fail "JOHN DOE locked out"
no_node_users "$scratch/service.out"
ok "kestrum-lockout.service's command locks out JANE ROE at the limit of 3, with several nodes"

# kestrum-lockout.cron's command: the user is locked out already, so the sweep
# lists nobody; its output goes to the log. Its drives are drives.env's, as
# for the units: the cron file sets none of its own.
if grep -q '^[A-Z_]*=' "$docs/examples/wiring/kestrum-lockout.cron"; then
  fail "the cron file sets variables of its own instead of reading drives.env"
fi
cron=$(grep -v '^#' "$docs/examples/wiring/kestrum-lockout.cron" | grep .)
command=$(awk '{ for (i = 7; i <= NF; i++) printf "%s%s", $i, (i < NF ? " " : "") }' <<<"$cron")
[[ $command == *". /etc/dropsuite/drives.env;"* ]] || fail "the cron line does not read drives.env"
command=${command//\/etc\/dropsuite\/drives.env/$scratch/etc/drives.env}
command=${command//\/usr\/bin\//$root/usr/bin/}
command=${command//\/var\/log\/dropsuite\//$scratch/log/}
env -i PATH=/usr/bin:/bin sh -c "$command"
log=$scratch/log/kestrum-lockout.log
expect_line "$log" 'Checking Dropped Carrier Count...'
if grep -q 'Locking User Out' "$log"; then fail "cron sweep locked out a user twice"; fi
no_node_users "$log"
ok "kestrum-lockout.cron's command appends the sweep to its log"
cp "$scratch/NODE1.CFG" "$drive_c/BBS/NODE1/TOLVANE.CFG"

# tolvane-watch@NODE1.service's ExecStartPre, the set-up check, passes on
# the scratch BBS: exit status 0, and it wrote nothing.
exec_start_pre=$(sed -n 's/^ExecStartPre=//p' "$docs/examples/wiring/tolvane-watch@.service")
exec_start_pre=${exec_start_pre//%i/NODE1}
set -f
read -r -a words <<<"$exec_start_pre"
set +f
before_check=$(cd "$drive_c" && find . -type f -exec md5sum {} + | sort)
# shellcheck disable=SC2046  # drives.env's lines are words, as in with_drives
env -i PATH=/usr/bin:/bin $(grep -v '^#' "$scratch/etc/drives.env") \
  "$root${words[0]}" "${words[@]:1}" >"$scratch/check.out" 2>&1 ||
  { cat "$scratch/check.out" >&2; fail "tolvane-watch@.service's ExecStartPre failed"; }
grep -q '^summary: 0 errors, ' "$scratch/check.out" ||
  { cat "$scratch/check.out" >&2; fail "the set-up check gave no summary of 0 errors"; }
[ "$(cd "$drive_c" && find . -type f -exec md5sum {} + | sort)" = "$before_check" ] ||
  fail "the set-up check changed a file"
ok "tolvane-watch@.service's ExecStartPre, tolvane --check, passes and writes nothing"

# tolvane-watch@NODE1.service's ExecStart (%i is NODE1), with the environment
# of drives.env and its StateDirectory: started, it handles nothing that is
# in the log already; then one call that drops carrier, and SIGTERM.
exec_start=$(sed -n 's/^ExecStart=//p' "$docs/examples/wiring/tolvane-watch@.service")
exec_start=${exec_start//%i/NODE1}
set -f
read -r -a words <<<"$exec_start"
set +f
mkdir -p "$scratch/state"
# exec, so that $! is the watcher itself and the SIGTERM below reaches it.
# shellcheck disable=SC2046  # drives.env's lines are words, as in with_drives
(exec env -i PATH=/usr/bin:/bin $(grep -v '^#' "$scratch/etc/drives.env") \
   STATE_DIRECTORY="$scratch/state" "$root${words[0]}" "${words[@]:1}" \
   >"$scratch/watch.out" 2>&1) &
watcher=$!
# wait_for TEST: up to 20 seconds, for a watcher that hangs. TEST is
# evaluated each time, so it is written in single quotes.
wait_for() {
  for _ in $(seq 200); do eval "$1" && return 0; sleep 0.1; done
  kill "$watcher" 2>/dev/null; cat "$scratch/watch.out" >&2; fail "watcher: $1"
}
wait_for 'ls "$scratch/state"/*.state >/dev/null 2>&1'
crlf '****************************************' 'Caller: JANE ROE' \
     'Loss of carrier detected!' >>"$drive_c/BBS/mwork/CALLERS.LOG"
wait_for 'grep -q "C:/BBS/NODE1/TOLVANE.CFG: drop: JANE ROE$" "$scratch/watch.out"'
kill -TERM "$watcher"
wait "$watcher" || fail "the watcher did not end with status 0"
[ "$(le16 "$data" 54)" = 4 ] || fail "DropCount after the watched drop: $(le16 "$data" 54)"
[ "$(grep -c '^Carrier Loss Has Been Detected!!!$' "$scratch/watch.out")" = 1 ] ||
  fail "the watcher ran more than once"
ok "tolvane-watch@.service's command runs tolvane once for a call that ends"

# --- systemd units ------------------------------------------------------------
if command -v systemd-analyze >/dev/null; then
  units=$scratch/units
  mkdir -p "$units"
  sed -e "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" \
      -e "s|^EnvironmentFile=.*|EnvironmentFile=$scratch/etc/drives.env|" \
      "$docs/examples/wiring/kestrum-lockout.service" >"$units/kestrum-lockout.service"
  cp "$docs/examples/wiring/kestrum-lockout.timer" "$units/"
  sed -e "s|^\(ExecStart\(Pre\)\?\)=/usr/bin/|\1=$root/usr/bin/|" \
      -e "s|^EnvironmentFile=.*|EnvironmentFile=$scratch/etc/drives.env|" \
      "$docs/examples/wiring/tolvane-watch@.service" >"$units/tolvane-watch@.service"
  man_option=()
  command -v man >/dev/null || man_option=(--man=no)
  if ! MANPATH=$root/usr/share/man systemd-analyze verify "${man_option[@]}" \
         "$units/kestrum-lockout.service" "$units/kestrum-lockout.timer" \
         "$units/tolvane-watch@NODE1.service" >"$scratch/verify.out" 2>&1 ||
       [ -s "$scratch/verify.out" ]; then
    cat "$scratch/verify.out" >&2
    fail "systemd-analyze verify"
  fi
  ok "systemd-analyze verify accepts kestrum-lockout.service, .timer and tolvane-watch@NODE1.service"
else
  echo "skip - systemd-analyze is not installed"
fi

rm -rf "$scratch"
echo "package-test: all $checks checks passed"
