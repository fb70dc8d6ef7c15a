#!/usr/bin/env bash
# Builds and runs the library benchmark: 10,000 items in 100 folders of 99 opened into the library
# panel (open, rebuild, rename, type-ahead) against a plain QTreeView over a QStandardItemModel of
# the same rows, then the hover preview of a 20-megapixel JPEG against a plain QtConcurrent decode
# of the same bytes. Prints the times and the ratios.
# Usage: bench/library/run.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_library >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/bench_library" "$@"
