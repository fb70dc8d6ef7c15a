#!/usr/bin/env bash
# Times this tree's builds against another revision's build, side by side in one run: the HTML
# site of the 1,000- and 10,000-topic benchmark projects (bench/build/make-project.sh; the latter
# writes 10,008 files, each renamed over the page of the previous run), their Markdown build, the
# ePub of the 1,000-topic project, and the remote-mode benchmark (bench/remote) of each build.
# Every build runs RUNS times (default 3), the two revisions taking turns, into an output folder
# of its own that the first run fills; the fastest run counts. Prints wall and CPU seconds (user
# and system, which a loaded machine changes less) of both and the ratios this / other, with the
# load average before and after.
# Usage: bench/revision/run.sh <build folder of the other revision> [work folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 <build folder of the other revision> [work folder]" >&2; exit 2; }
other=$(realpath "$1")
runs=${RUNS:-3}
work=${2:-$(mktemp -d)}
mkdir -p "$work"
for b in "$root/build" "$other"; do
  [ -x "$b/bin/fxn7" ] || { echo "no fxn7 in $b/bin (build it first)" >&2; exit 1; }
done
cmake --build "$root/build" -j3 --target bench_remote > /dev/null
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/run"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

for n in 1000 10000; do
  [ -f "$work/p$n/bench.fxn" ] || bash "$root/bench/build/make-project.sh" "$work/p$n/bench.fxn" "$n" > /dev/null
done

# best <name> <fxn7> <arguments...>: the fastest of the runs into $work/<name>.best as
# "wall cpu peakKiB".
run_once() {
  local name=$1; shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/$name.time" "$@" > "$work/$name.log" 2>&1 ||
    { echo "$name failed, see $work/$name.log" >&2; exit 1; }
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/$name.time" >> "$work/$name.runs"
}
best() { sort -g -k1 "$work/$1.runs" | head -1; }

# pair <label> <arguments with @OUT@ for the output folder...>: both revisions in turns.
pair() {
  local label=$1; shift
  rm -f "$work/$label-this.runs" "$work/$label-other.runs"
  for ((i = 0; i < runs; i++)); do
    for side in this other; do
      local fxn7="$root/build/bin/fxn7"
      [ "$side" = other ] && fxn7="$other/bin/fxn7"
      local args=()
      for a in "$@"; do args+=("${a//@OUT@/$work/out-$label-$side}"); done
      run_once "$label-$side" "$fxn7" "${args[@]}"
    done
  done
  read -r tw tc tm <<<"$(best "$label-this")"
  read -r ow oc om <<<"$(best "$label-other")"
  printf "%-24s %8s %8s %8s %8s %7s %7s %8s %8s\n" "$label" "$tw" "$ow" "$tc" "$oc" \
    "$(awk -v a="$tw" -v b="$ow" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="$tc" -v b="$oc" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')" \
    "$((tm / 1024))" "$((om / 1024))"
}

html="Build HTML documentation"
md="Build markdown documentation"
epub="Build epub documentation"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-24s %8s %8s %8s %8s %7s %7s %8s %8s\n" build "wall" "wall" "cpu" "cpu" "wall" "cpu" \
  "MiB" "MiB"
printf "%-24s %8s %8s %8s %8s %7s %7s %8s %8s\n" "" this other this other "ratio" "ratio" this other
for n in 1000 10000; do
  pair "site-$n" "$work/p$n/bench.fxn" -silent build "-only=$html" "-output=$html:@OUT@/index.html"
  pair "markdown-$n" "$work/p$n/bench.fxn" -silent build "-only=$md" "-output=$md:@OUT@/bench.md"
done
pair "epub-1000" "$work/p1000/bench.fxn" -silent build "-only=$epub" "-output=$epub:@OUT@/bench.epub"
files=$(find "$work/out-site-10000-this" -type f | wc -l)
echo "files of the 10,000-topic site: $files"
echo "load after the builds: $(cut -d' ' -f1-3 /proc/loadavg)"
for side in this other; do
  b="$root/build"
  [ "$side" = other ] && b="$other"
  if [ -x "$b/bin/bench_remote" ]; then
    echo "remote ($side):"
    "$b/bin/bench_remote" "$runs" | sed 's/^/  /'
  fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
