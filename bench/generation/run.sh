#!/usr/bin/env bash
# Times converting 1,000 topics through the editor facade under an HTML build (conditions,
# library items, HTML with CSS; one reused hidden editor) against pandoc converting the same
# topics, written as one Markdown file, with one "pandoc -f markdown -t html" run. Prints both
# times, the ratio (pandoc over ours) and our peak memory.
# Usage: bench/generation/run.sh [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bash "$root/tools/install-deps.sh" "$root/tools/deps/bench/generation.txt"
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_generation >/dev/null
out=${1:-$(mktemp -d)}
mkdir -p "$out"
bin="$build/bin/bench_generation"
export QT_QPA_PLATFORM=offscreen
"$bin" md "$out/topics.md"
read -r ours peak bytes < <("$bin" html)
/usr/bin/time -f "%e" -o "$out/time.txt" pandoc -f markdown -t html -o "$out/pandoc.html" "$out/topics.md"
theirs=$(cat "$out/time.txt")
awk -v o="$ours" -v t="$theirs" -v p="$peak" -v b="$bytes" 'BEGIN {
  printf "ours %.3f s (%d MiB peak, %d characters of HTML and CSS); pandoc %.2f s; ratio %.1f\n",
    o, p, b, t, (o > 0 ? t / o : 0) }'
