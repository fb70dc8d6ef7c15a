#!/usr/bin/env bash
# Benchmark of the DOCX writer: the document of the writers' benchmark (1,000 topics' content,
# about 500 words, a list and a table each) written as DOCX by our writer, and the same content
# converted by pandoc from its JSON form (pandoc -f json -t docx). Prints times, peak memory and
# their ratios (pandoc over ours: above 1, ours wins). Uses the program of bench/writers.
# Usage: bench/docx/run.sh [runs] [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-bench-writers"
runs=${1:-3}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root/bench/writers" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_writers >/dev/null
bin="$build/bench_writers"
"$bin" json "$out/doc.json"
measure() {  # prints "seconds peak-KiB"
  /usr/bin/time -f "%e %M" -o "$out/time.txt" "$@" > "$out/stdout.txt"
  read -r wall peak < "$out/time.txt"
  echo "$wall $peak"
}
read -r _ ours_peak < <(measure "$bin" docx "$out/ours.docx" 1)
ours=$("$bin" docx "$out/ours.docx" "$runs")
read -r theirs theirs_peak < <(measure pandoc -f json -t docx -o "$out/pandoc.docx" "$out/doc.json")
awk -v o="$ours" -v t="$theirs" -v op="$ours_peak" -v tp="$theirs_peak" \
    -v s="$(stat -c %s "$out/ours.docx")" 'BEGIN {
  printf "docx ours %.3f s, %d KiB peak, %d bytes; pandoc %.2f s, %d KiB peak; time ratio %.1f, memory ratio %.1f\n",
    o, op, s, t, tp, (o > 0 ? t / o : 0), (op > 0 ? tp / op : 0) }'
