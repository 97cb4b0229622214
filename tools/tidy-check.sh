#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy on the product's own sources
# (platform, common, shell, terminal, notifier, editor; not the tests), in
# parallel, from the compile commands of a build directory: prints the
# findings and exits 1 when there is one, 0 when the code is clean, and 2
# when clang-tidy is not installed.
#
#   tools/tidy-check.sh [BUILD_DIR]   (default build-tidy, configured here
#                                      when it has no compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."

tidy=${CLANG_TIDY:-clang-tidy}
if ! command -v "$tidy" >/dev/null 2>&1; then
  echo "tidy-check: $tidy is not installed" >&2
  exit 2
fi
dir=${1:-build-tidy}
if [ ! -f "$dir/compile_commands.json" ]; then
  generator=()
  if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  # Configuring makes the generated headers; nothing needs to be built.
  mkdir -p "$dir"
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >"$dir/configure.log" 2>&1 || {
    cat "$dir/configure.log"
    exit 1
  }
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The compile commands are g++'s; clang does not know all of its warning
# flags.
git ls-files -z -- 'platform/*.cc' 'common/*.cc' 'shell/*.cc' \
  'terminal/*.cc' 'notifier/*.cc' 'editor/*.cc' ':!:*_test.cc' |
  xargs -0 -P "$(nproc 2>/dev/null || echo 2)" -n 4 \
    "$tidy" -p "$dir" --quiet --config-file=.clang-tidy \
    --extra-arg=-Wno-unknown-warning-option >"$log" 2>/dev/null || true
findings=$(grep -c ': warning: \|: error: ' "$log" || true)
if [ "$findings" -gt 0 ]; then
  grep -A3 ': warning: \|: error: ' "$log" || true
  echo "tidy-check: $findings finding(s) of clang-tidy"
  exit 1
fi
echo "tidy-check: clang-tidy finds nothing in the product's code"
