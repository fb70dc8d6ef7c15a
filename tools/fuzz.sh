#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ and runs one for a while:
#   tools/fuzz.sh <target> [seconds] [extra libFuzzer arguments...]
# The target's seed corpus (tests/fuzz/<target>/corpus) starts the run; new inputs go to a
# temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
target=${1:?fuzz target name}
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
command -v clang++ >/dev/null || apt-get install -y -qq clang libclang-rt-14-dev
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFXN_FUZZ=ON
fi
cmake --build "$build" --target "$target"
corpus=$(mktemp -d)
seeds="$root/tests/fuzz/$target/corpus"
[ -d "$seeds" ] || seeds=""
"$build/fuzz/$target" -max_total_time="$seconds" "$@" "$corpus" $seeds
