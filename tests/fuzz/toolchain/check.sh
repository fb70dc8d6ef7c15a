#!/usr/bin/env bash
# Builds the SVG sanitiser's fuzz target with clang and libFuzzer (as tools/fuzz.sh does) in the
# folder given, and runs it once over its seeds: libFuzzer's -runs=0 executes each seed and stops.
#   check.sh <source tree> <build folder>
set -euo pipefail
root=$1
build=$2
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFXN_FUZZ=ON > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" --target fuzz_svg_sanitizer -j"${JOBS:-3}"
"$build/fuzz/fuzz_svg_sanitizer" -runs=0 "$root/tests/fuzz/svg_sanitizer/corpus"
