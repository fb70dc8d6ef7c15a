#!/usr/bin/env bash
# Builds and runs the shared widgets benchmark: a property grid of 500 rows of mixed kinds opened
# to painted and an edit committed, against a QTreeWidget of the same rows and editors; a grid of
# 100,000 rows filled, painted and scrolled to the end, against a QTableView over a
# QStandardItemModel. Prints the best times of the runs and the ratios.
# Usage: bench/ui-kit/run.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_ui_kit >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/bench_ui_kit" "$@"
