#!/usr/bin/env bash
# Checks that the libraries include each other only downwards, as they link:
# a header of a library above included from one below compiles (the source
# root is one include folder) but is a fault of the layering. Prints each
# wrong include and exits 1 when there is one.
#
#   tools/layering-check.sh [ROOT]     (default: the repository)
#   tools/layering-check.sh --self-test  (a tree with one include upwards
#                                         fails, the same tree without passes)
set -euo pipefail
if [ "${1:-}" = "--self-test" ]; then
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' EXIT
  mkdir -p "$tree/common" "$tree/editor/run" "$tree/editor/lockout"
  printf '#include "platform/shared_file.h"\n' > "$tree/common/a.h"
  printf '#include "common/a.h"\n' > "$tree/editor/b.h"
  printf '#include "editor/run/d.h"\n' > "$tree/editor/lockout/c.h"
  printf '#include "common/a.h"\n' > "$tree/editor/run/d.h"
  "$0" "$tree" > /dev/null || { echo "self-test: a right tree failed"; exit 1; }
  # A folder including one above it, and a room of the editor including a
  # room above it, each fail alone.
  for upwards in "common/a.h editor/b.h" "editor/run/d.h editor/lockout/c.h"; do
    file=${upwards% *}
    cp "$tree/$file" "$tree/$file.keep"
    printf '#include "%s"\n' "${upwards#* }" >> "$tree/$file"
    if "$0" "$tree"; then echo "self-test: an include upwards passed"; exit 1; fi
    mv "$tree/$file.keep" "$tree/$file"
  done
  echo "layering-check: self-test passed"
  exit 0
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# What each folder may include, besides itself and the C++ library.
declare -A allowed=(
  [platform/base]=""
  [platform]="platform/base"
  [terminal]="platform platform/base"
  [common]="platform platform/base"
  [shell]="common platform platform/base"
  [notifier]="shell common platform platform/base"
  [editor/users]="common platform platform/base"
  [editor/run]="editor/users shell common platform platform/base"
  [editor/lockout]="editor/run editor/users shell common platform platform/base"
  [editor/browser]="editor/lockout editor/run editor/users terminal shell common platform platform/base"
  [editor/reports]="editor/lockout editor/run editor/users shell common platform platform/base"
  [editor]="editor/browser editor/reports editor/lockout editor/run editor/users terminal shell common platform platform/base"
)

wrong=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  for file in "$folder"/*.h "$folder"/*.cc; do
    [ -e "$file" ] || continue
    case "$file" in *_test.cc | *_fuzz.cc) continue ;; esac
    while IFS= read -r line; do
      included=${line#*\"}
      included=${included%%\"*}
      dir=${included%/*}
      [ "$dir" != "$included" ] || continue  # generated, such as version.h
      ok=0
      for may in "$folder" ${allowed[$folder]}; do
        [ "$dir" = "$may" ] && ok=1
      done
      if [ "$ok" = 0 ]; then
        echo "layering-check: $file includes \"$included\": $folder may include only ${allowed[$folder]:-itself}"
        wrong=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done
done
if [ "$wrong" = 0 ]; then echo "layering-check: every include goes downwards"; fi
exit "$wrong"
