#!/usr/bin/env bash
# Checks the tree's C++ sources against .clang-format: lists every file clang-format would change
# and fails when there is one. With --fix, formats them in place instead.
#   bash tools/check-format.sh [--fix] [<source tree>]
set -euo pipefail
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
format=${CLANG_FORMAT:-clang-format}
# The settings are clang-format 14's; an older one formats differently.
version=$("$format" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ -z "$version" ] || [ "$version" -lt 14 ]; then
  echo "clang-format 14 or later is needed (found: $("$format" --version))" >&2
  exit 2
fi
# The tracked sources in a checkout; every source under the tree's folders otherwise.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git -C "$root" ls-files -z -- '*.cpp' '*.h' '*.c'; }
else
  list() { find . -path ./build -prune -o -path './build-*' -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0; }
fi
if [ "$fix" = 1 ]; then
  list | xargs -0 -r -n 40 "$format" -i
  exit 0
fi
failing=$(list | xargs -0 -r -n 40 -P 4 "$format" --dry-run --Werror 2>&1 \
  | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u || true)
if [ -n "$failing" ]; then
  echo "Not formatted as .clang-format says (bash tools/check-format.sh --fix formats them):"
  echo "$failing"
  exit 1
fi
