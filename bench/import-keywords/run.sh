#!/usr/bin/env bash
# Builds and runs the keyword index benchmark: compiled help files with 1,000, 4,000 and 16,000
# index entries (or the counts given) made by chmcmd, each imported in its own process, printing
# the time per entry for each count and the ratio of the largest count's figure to the smallest's
# (1.00 when adding keywords scales linearly).
# Usage: bench/import-keywords/run.sh [COUNT...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_import_keywords >/dev/null
bin="$build/bin/bench_import_keywords"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 4000 16000)
printf "%8s %9s %10s %13s\n" entries keywords ms "us per entry"
first=""
last=""
for n in "${counts[@]}"; do
  "$bin" make "$work/h$n" "$n" >/dev/null
  line=$(QT_QPA_PLATFORM=offscreen FXN_BIN_DIR="$build/bin" "$bin" run "$work/h$n/help.chm" 2>/dev/null |
    grep '^entries=')
  read -r e k m u <<<"$(echo "$line" | tr ' ' '\n' | cut -d= -f2 | tr '\n' ' ')"
  printf "%8d %9d %10.1f %13.1f\n" "$e" "$k" "$m" "$u"
  [ -n "$first" ] || first=$u
  last=$u
done
awk -v a="$first" -v b="$last" 'BEGIN { printf "ratio largest / smallest per entry: %.2f\n", (a > 0 ? b / a : 0) }'
