#!/usr/bin/env bash
# Builds and runs the generation window benchmark, offscreen: the window with 50 builds and a
# template of 100 settings (showing and selecting a build, to painted) against a plain dialog;
# 10,000 and 20,000 log lines into the log viewer against a QPlainTextEdit; and, unless
# "quick" is given, the HTML build of bench/build's 1,000-topic project through the window
# against "fxn7 <project> build" (one warm-up, median of three each). Prints times and ratios.
# Usage: bench/generation-window/run.sh [quick]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_generation_window fxn7 >/dev/null
bin="$build/bin/bench_generation_window"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/run"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"

"$bin" window
l10=$("$bin" log 10000)
l20=$("$bin" log 20000)
echo "$l10"
echo "$l20"
w10=$(echo "$l10" | sed -E 's/.*window=([0-9]+).*/\1/')
w20=$(echo "$l20" | sed -E 's/.*window=([0-9]+).*/\1/')
awk -v a="$w10" -v b="$w20" 'BEGIN { printf "log 20,000 over 10,000 lines: %.2f\n", (a > 0 ? b / a : 0) }'

[ "${1:-}" = quick ] && exit 0
project="$work/p1000/bench.fxn"
bash "$root/bench/build/make-project.sh" "$project" 1000 > /dev/null
html="Build HTML documentation"
runs=()
"$build/bin/fxn7" "$project" -silent build "-only=$html" > /dev/null 2>&1  # warm-up
for i in 1 2 3; do
  start=$(date +%s%N)
  "$build/bin/fxn7" "$project" -silent build "-only=$html" > /dev/null 2>&1
  runs+=($(( ($(date +%s%N) - start) / 1000000 )))
done
fxn=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p)
win=$("$bin" build "$project" 3 | sed -E 's/window=//')
awk -v w="$win" -v f="$fxn" 'BEGIN { printf "HTML build, 1,000 topics: window %d ms, fxn7 build %d ms, ratio %.3f\n", w, f, (f > 0 ? w / f : 0) }'
