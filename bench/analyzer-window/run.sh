#!/usr/bin/env bash
# Builds and runs the analyzer grid benchmark: a hyperlinks page of 50,000 rows in the window's
# report view against a plain table view over a standard item model behind a sort-filter proxy.
# Each mode runs in its own process, best of three; the peak memory comes from GNU time. Prints
# the times side by side with the window's ratio to the plain view.
# Usage: bench/analyzer-window/run.sh [rows]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
rows=${1:-50000}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_analyzer_window >/dev/null
bin="$build/bin/bench_analyzer_window"
[ -x "$bin" ] || bin="$build/bench/analyzer-window/bench_analyzer_window"
best() {  # mode -> "fill scroll filter clear peakKiB", the best of three of each step
  local mode=$1 out
  for run in 1 2 3; do
    out=$( { QT_QPA_PLATFORM=offscreen /usr/bin/time -f "peak=%M" "$bin" "$mode" "$rows"; } 2>&1 )
    echo "$out" | tr ' ' '\n' | grep '=' 
  done | awk -F= '{ if (!($1 in m) || ($1 != "peak" && $2 < m[$1]) || ($1 == "peak" && $2 > m[$1])) m[$1] = $2 }
    END { printf "%s %s %s %s %s\n", m["fill"], m["scroll"], m["filter"], m["clear"], m["peak"] }'
}
read -r wf ws wi wc wm <<<"$(best window)"
read -r pf ps pi pc pm <<<"$(best plain)"
printf "%-10s %12s %12s %8s\n" step "window ms" "plain ms" ratio
for step in fill scroll filter clear; do
  case $step in
    fill) w=$wf; p=$pf ;; scroll) w=$ws; p=$ps ;; filter) w=$wi; p=$pi ;; clear) w=$wc; p=$pc ;;
  esac
  awk -v s=$step -v w=$w -v p=$p 'BEGIN { printf "%-10s %12.1f %12.1f %8.2f\n", s, w, p, (p > 0 ? w / p : 0) }'
done
awk -v w=$wm -v p=$pm 'BEGIN { printf "%-10s %10d KiB %8d KiB %6.2f\n", "peak", w, p, (p > 0 ? w / p : 0) }'
