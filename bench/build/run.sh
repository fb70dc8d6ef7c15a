#!/usr/bin/env bash
# Times the HTML site build of the benchmark project (make-project.sh) with "fxn7 ... build"
# against Sphinx building the same content (html builder, default theme, and again without
# sidebars; one job each as our build runs on one core, then "-j auto"). Prints every wall time,
# the ratios, the peak memories and the cost ratio of 4,000 topics over 1,000. Our builds run
# under an open-file limit below the number of files they write.
# Usage: bench/build/run.sh [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/timing.sh" "$root/tools/deps/bench/build.txt" "${1:-}"
html="Build HTML documentation"

for n in 1000 4000; do
  bash "$here/make-project.sh" "$work/p$n/bench.fxn" "$n" > /dev/null
  rm -rf "$work/p$n/html"
  (ulimit -n 256; timed "ours$n" "$fxn7" "$work/p$n/bench.fxn" -silent build "-only=$html" \
    "-output=$html:$work/p$n/html/index.html")
  pages=$(find "$work/p$n/html" -name 't[0-9]*.html' | wc -l)
  [ "$pages" -eq "$n" ] || { echo "ours$n wrote $pages topic pages of $n" >&2; exit 1; }
done

src="$work/p1000/sources/sphinx"
nosb="$work/p1000/sources/sphinx-nosidebars"
rm -rf "$nosb" && cp -r "$src" "$nosb"
echo "html_sidebars = {'**': []}" >> "$nosb/conf.py"
for jobs in 1 auto; do
  rm -rf "$work/sphinx-$jobs" "$work/nosb-$jobs"
  timed "sphinx-$jobs" sphinx-build -q -E -b html -j "$jobs" "$src" "$work/sphinx-$jobs"
  timed "nosb-$jobs" sphinx-build -q -E -b html -j "$jobs" "$nosb" "$work/nosb-$jobs"
done

o1=$(secs ours1000) o4=$(secs ours4000)
best=$(printf '%s\n%s\n' "$(secs sphinx-1)" "$(secs nosb-1)" | sort -g | head -1)
printf "%-36s %9s %9s\n" "build (1,000 topics unless said)" "seconds" "peak MiB"
printf "%-36s %9s %9s\n" "fxn7 build" "$o1" "$(mib ours1000)"
printf "%-36s %9s %9s\n" "fxn7 build, 4,000 topics" "$o4" "$(mib ours4000)"
for jobs in 1 auto; do
  printf "%-36s %9s %9s\n" "sphinx, default theme, -j $jobs" "$(secs sphinx-$jobs)" "$(mib sphinx-$jobs)"
  printf "%-36s %9s %9s\n" "sphinx, no sidebars, -j $jobs" "$(secs nosb-$jobs)" "$(mib nosb-$jobs)"
done
awk -v o="$o1" -v b="$best" -v f="$o4" 'BEGIN {
  printf "faster Sphinx (one job) over fxn7: %.1f times\n", (o > 0 ? b / o : 0)
  printf "4,000 topics over 1,000: %.2f\n", (o > 0 ? f / o : 0) }'
