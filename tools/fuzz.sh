#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build-fuzz/ and runs one for a while:
#   tools/fuzz.sh [-j jobs] <folder or target> [seconds] [extra libFuzzer arguments...]
# -j sets the build's jobs (default: $JOBS, else 3; the machine is shared).
# <folder> names a folder of tests/fuzz/ (hyperlink, script_compiler, ...); the build target of that
# folder is the first name its CMakeLists.txt gives fxn_add_fuzzer, and a target name works too.
# The folder's seed corpus (tests/fuzz/<folder>/corpus) starts the run; new inputs go to a
# temporary folder. A folder's lsan.supp, when there is one, holds the leak reports of libraries
# we do not own that its target may show, each with its reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
jobs=${JOBS:-3}
if [ "${1:-}" = "-j" ]; then
  jobs=${2:?-j needs a number of jobs}
  shift 2
fi
case "$jobs" in ''|*[!0-9]*) echo "-j needs a number of jobs" >&2; exit 2 ;; esac
name=${1:?fuzz folder or target name}
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
command -v clang++ >/dev/null || apt-get install -y -qq clang libclang-rt-14-dev
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFXN_FUZZ=ON
fi
folder=""
if [ -f "$root/tests/fuzz/$name/CMakeLists.txt" ]; then
  folder=$name
else
  for list in "$root"/tests/fuzz/*/CMakeLists.txt; do
    if grep -Eq "fxn_add_fuzzer\\($name( |\$)" "$list"; then folder=$(basename "$(dirname "$list")"); fi
  done
fi
[ -n "$folder" ] || { echo "unknown fuzz target: $name" >&2; exit 2; }
target=$(sed -nE 's/^fxn_add_fuzzer\(([A-Za-z0-9_]+).*/\1/p' "$root/tests/fuzz/$folder/CMakeLists.txt" | head -n1)
cmake --build "$build" --target "$target" -j"$jobs"
corpus=$(mktemp -d)
seeds="$root/tests/fuzz/$folder/corpus"
[ -d "$seeds" ] || seeds=""
if [ -f "$root/tests/fuzz/$folder/lsan.supp" ]; then
  export LSAN_OPTIONS="suppressions=$root/tests/fuzz/$folder/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
"$build/fuzz/$target" -max_total_time="$seconds" "$@" "$corpus" $seeds
