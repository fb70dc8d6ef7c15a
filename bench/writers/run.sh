#!/usr/bin/env bash
# Builds and runs the writers benchmark: one document of 1,000 topics' content (about 500 words,
# a list and a table each) written as RTF and as Markdown by our writers, and the same content
# converted by pandoc from its JSON form (-t rtf, -t gfm). Prints times and peak memory and their
# ratios (pandoc over ours: above 1, ours wins). FXN_BENCH_KINDS names other kinds (docx too).
# Usage: bench/writers/run.sh [runs] [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-bench-writers"
runs=${1:-3}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_writers >/dev/null
bin="$build/bench_writers"
"$bin" json "$out/doc.json"
measure() {  # prints "seconds peak-KiB"
  /usr/bin/time -f "%e %M" -o "$out/time.txt" "$@" > "$out/stdout.txt"
  read -r wall peak < "$out/time.txt"
  echo "$wall $peak"
}
for kind in ${FXN_BENCH_KINDS:-rtf md}; do
  read -r _ ours_peak < <(measure "$bin" "$kind" "$out/ours.$kind" 1)
  ours=$("$bin" "$kind" "$out/ours.$kind" "$runs")
  target=$kind; [ "$kind" = md ] && target=gfm
  read -r theirs theirs_peak < <(measure pandoc -f json -t "$target" -o "$out/pandoc.$kind" "$out/doc.json")
  awk -v k="$kind" -v o="$ours" -v t="$theirs" -v op="$ours_peak" -v tp="$theirs_peak" \
      -v s="$(stat -c %s "$out/ours.$kind")" 'BEGIN {
    printf "%-4s ours %.3f s, %d KiB peak, %d bytes; pandoc %.2f s, %d KiB peak; time ratio %.1f, memory ratio %.1f\n",
      k, o, op, s, t, tp, (o > 0 ? t / o : 0), (op > 0 ? tp / op : 0) }'
done
