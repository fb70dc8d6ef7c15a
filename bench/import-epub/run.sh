#!/usr/bin/env bash
# Builds and runs the ePub navigation benchmark: a book whose navigation map holds 10,000 entries,
# then 100,000 (chapters of ten, a hundred entries a page at their anchors), imported into a new
# project by the headless importer with its contents. Each size runs in its own process, best of
# three. Prints both times and the ratio of the large over the small one (linear: about 10).
# Usage: bench/import-epub/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_import_epub >/dev/null
bin="$build/bin/bench_import_epub"
best() {  # entries -> "ms topics"
  for run in 1 2 3; do
    FXN_BIN_DIR="$build/bin" "$bin" "$1" | tr ' ' '\n' | grep -E '^(ms|topics)='
  done | awk -F= '{ if ($1 == "ms") { if (!m || $2 < m) m = $2 } else t = $2 } END { printf "%s %s\n", m, t }'
}
read -r sm st <<<"$(best 10000)"
read -r lm lt <<<"$(best 100000)"
printf "%-10s %10s %8s\n" entries ms topics
printf "%-10s %10.1f %8d\n" 10000 "$sm" "$st"
printf "%-10s %10.1f %8d\n" 100000 "$lm" "$lt"
awk -v s="$sm" -v l="$lm" 'BEGIN { printf "ratio 100,000 / 10,000: %.2f (linear: about 10)\n", (s > 0 ? l / s : 0) }'
