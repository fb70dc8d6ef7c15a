#!/usr/bin/env bash
# Builds and runs the PDF writer benchmark: 1,000 pages of wrapped text in one embedded TrueType
# font, our writer against Qt's QPdfWriter. Prints the time and size ratios (below 1: ours wins).
# Usage: bench/pdf/run.sh [runs] [folder to keep both PDF files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-bench-pdf"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_pdf >/dev/null
QT_QPA_PLATFORM=offscreen "$build/bench_pdf" "$@"
