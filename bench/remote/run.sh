#!/usr/bin/env bash
# Builds and runs the remote-mode benchmark: a generated 10,000-topic project opened through the
# in-process library and through fxn7svr on 127.0.0.1, and one refresh round over TCP. Prints the
# times and the ratios (opening over TCP should take at most twice the in-process time).
# Usage: bench/remote/run.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_remote >/dev/null
"$build/bin/bench_remote" "$@"
