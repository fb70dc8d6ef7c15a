#!/usr/bin/env bash
# Builds and runs the analyzer grid benchmark: a hyperlinks page of 50,000 rows in the window's
# report view against a plain table view over a standard item model behind a sort-filter proxy.
# Each mode runs in its own process, best of three; the peak memory comes from GNU time. Prints
# the times side by side with the window's ratio to the plain view.
# "run.sh analyze [folder]" instead times the analyzer window over the 1,000-topic project of
# bench/build/make-project.sh (folder/bench.fxn), from the Analyze click until the six pages and
# the chart are painted, against "bench_analyzer all" over the same project without a window:
# each in its own process, best of three, ratio window / headless (the target is at most 1.2).
# Usage: bench/analyzer-window/run.sh [rows]
#        bench/analyzer-window/run.sh analyze [folder to keep the project in]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
if [ "${1:-}" = analyze ]; then
  bash "$root/tools/install-deps.sh" "$root/tools/deps/bench/analyzer.txt"
  cmake --build "$build" -j3 --target fxn7 bench_analyzer bench_analyzer_window >/dev/null
  out=${2:-$(mktemp -d)}
  mkdir -p "$out"
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/.config" "$home/run" "$home/Documents"
  chmod 700 "$home/run"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
  export QT_QPA_PLATFORM=offscreen FXN_SERVER_LIBRARY_DIR="$build/bin"
  [ -f "$out/bench.fxn" ] || bash "$root/bench/build/make-project.sh" "$out/bench.fxn" 1000 >/dev/null
  bestOf() {  # command... -> "seconds peakKiB", the fastest of three runs and its peak memory
    for _ in 1 2 3; do
      /usr/bin/time -f "%M" -o "$home/peak" "$@" >"$home/line"
      echo "$(cut -d' ' -f1 "$home/line") $(cat "$home/peak")"
    done | sort -n | head -1
  }
  read -r theirs theirPeak <<<"$(bestOf "$build/bin/bench_analyzer" all "$out")"
  read -r ours ourPeak <<<"$(bestOf "$build/bin/bench_analyzer_window" analyze "$out")"
  printf "%-34s %10s %10s\n" "1,000 topics" seconds "peak MiB"
  awk -v s="$theirs" -v m="$theirPeak" 'BEGIN { printf "%-34s %10.3f %10d\n", "bench_analyzer all (no window)", s, m / 1024 }'
  awk -v s="$ours" -v m="$ourPeak" 'BEGIN { printf "%-34s %10.3f %10d\n", "analyzer window, click to painted", s, m / 1024 }'
  awk -v w="$ours" -v h="$theirs" 'BEGIN { printf "ratio window / headless: %.2f (target at most 1.2)\n", (h > 0 ? w / h : 0) }'
  exit 0
fi
rows=${1:-50000}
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
