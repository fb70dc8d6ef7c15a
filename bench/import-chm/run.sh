#!/usr/bin/env bash
# Builds and runs the CHM import benchmark: a 500-page help file compiled by chmcmd (three contents
# levels, 500 index entries, links, pictures) imported through the import dialog and by the
# headless importer with the same additions. Each mode runs in its own process, best of three; the
# peak memory comes from GNU time. Prints both times and the ratio dialog / headless.
# Usage: bench/import-chm/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_import_chm >/dev/null
bin="$build/bin/bench_import_chm"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" make "$work/help" >/dev/null
best() {  # mode -> "ms peakKiB"
  local mode=$1
  for run in 1 2 3; do
    { QT_QPA_PLATFORM=offscreen FXN_BIN_DIR="$build/bin" /usr/bin/time -f "peak=%M" \
        "$bin" "$mode" "$work/help/help.chm"; } 2>&1 | tr ' ' '\n' | grep -E '^(ms|peak|topics|keywords)='
  done | awk -F= '{ if ($1 == "ms") { if (!m || $2 < m) m = $2 } else if ($1 == "peak") { if ($2 > p) p = $2 } else c[$1] = $2 }
    END { printf "%s %s %s %s\n", m, p, c["topics"], c["keywords"] }'
}
read -r dm dp dt dk <<<"$(best dialog)"
read -r hm hp ht hk <<<"$(best headless)"
printf "%-10s %10s %12s %8s %9s\n" mode ms "peak KiB" topics keywords
printf "%-10s %10.1f %12d %8d %9d\n" dialog "$dm" "$dp" "$dt" "$dk"
printf "%-10s %10.1f %12d %8d %9d\n" headless "$hm" "$hp" "$ht" "$hk"
awk -v d="$dm" -v h="$hm" 'BEGIN { printf "ratio dialog / headless: %.2f\n", (h > 0 ? d / h : 0) }'
