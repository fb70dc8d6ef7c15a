#!/usr/bin/env bash
# Builds and runs the topic tree benchmark: a project of 10,000 topics (100 chapters of 99) opened
# into the table of contents panel, timed to the tree's first paint and through expand all, against
# a plain QTreeView over a QStandardItemModel of the same rows. Prints the times and the ratios.
# Usage: bench/shell/run.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_shell >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/bench_shell" "$@"
