#!/usr/bin/env bash
# Builds and runs the formatting benchmark: each command over a whole-document selection of a
# document of paragraphs and a 20 x 5 table, and its undo, against a QTextEdit applying the same
# change to the same text. Prints the times, the ratios and the growth from 500 to 5,000 paragraphs.
# Then the typing benchmark: keys typed and caret moves in the editing widget, each to the end of
# its repaint, against a QTextEdit holding the same document (with 20 pictures), at 500 and 5,000
# paragraphs: median, 99th percentile and the ratio of the medians; then again with each
# accessibility event read as a screen reader's bridge reads it. Last the live-spelling
# benchmark: a 10,000-word topic checked on the event loop against a plain Hunspell_spell loop.
# Usage: bench/editor/run.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_editor bench_typing bench_spelling >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/bench_editor" "$@"
QT_QPA_PLATFORM=offscreen "$build/bin/bench_typing" 500 5000
QT_QPA_PLATFORM=offscreen "$build/bin/bench_typing" --accessible 500 5000
QT_QPA_PLATFORM=offscreen "$build/bin/bench_spelling" 10000
