#!/usr/bin/env bash
# Checks that every C++ file of the repository is laid out as .clang-format
# says: prints the files that differ and exits 1 when there is one. Mend them
# with `clang-format -i FILE...`. Exits 2 when clang-format is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "format-check: $format is not installed" >&2
  exit 2
fi
mapfile -t differ < <(git ls-files -z -- '*.cc' '*.h' |
  xargs -0 -P "$(nproc 2>/dev/null || echo 2)" -n 16 \
    "$format" --dry-run --Werror 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#differ[@]} -gt 0 ]; then
  echo "format-check: ${#differ[@]} file(s) differ from .clang-format:"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
echo "format-check: every C++ file follows .clang-format"
