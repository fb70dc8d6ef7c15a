#!/usr/bin/env bash
# Builds and runs the script editor benchmark offscreen, best of three of each figure:
# - paint: the 20,000-line script and template page in the script editor's code editor against a
#   QPlainTextEdit with a regular-expression QSyntaxHighlighter (to painted, then every page);
# - build: the window's Build to "Done." against "fxn7 script -file" of the script less that of
#   a one-line script (the program's start-up taken out);
# - replace: "Yes to All" over one occurrence a line, and over twice the text.
# Usage: bench/script-editor/run.sh [lines]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
lines=${1:-20000}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_script_editor fxn7 >/dev/null
bin="$build/bin/bench_script_editor"
[ -x "$bin" ] || bin="$build/bench/script-editor/bench_script_editor"
fxn7="$build/bin/fxn7"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
best() {  # command... -> each "key=value" of its output, the least of three runs
  for run in 1 2 3; do "$@" | tr ' ' '\n' | grep '='; done |
    awk -F= '{ if (!($1 in m) || $2 < m[$1]) m[$1] = $2 } END { for (k in m) print k "=" m[k] }'
}
get() { echo "$1" | grep "^$2=" | cut -d= -f2; }
paint_of() {  # mode -> "script-open script-paging pages page-open page-paging pages"
  local out
  out=$(for run in 1 2 3; do "$bin" "$1" "$lines"; done)
  echo "$out" | awk '{ for (i = 2; i <= NF; i++) { split($i, kv, "="); k = $1 kv[1];
      if (!(k in m) || kv[2] + 0 < m[k] + 0) m[k] = kv[2] } }
    END { print m["scriptopen"], m["scriptpaging"], m["scriptpages"], m["pageopen"], m["pagepaging"], m["pagepages"] }'
}
read -r so sp sn po pp pn <<<"$(paint_of paint)"
read -r qso qsp qsn qpo qpp qpn <<<"$(paint_of plain)"
printf "%-22s %10s %10s %7s\n" step "ours ms" "plain ms" ratio
row() { awk -v s="$1" -v w="$2" -v p="$3" 'BEGIN { printf "%-22s %10.1f %10.1f %7.2f\n", s, w, p, (p > 0 ? w / p : 0) }'; }
row "script to painted" "$so" "$qso"
row "script $sn pages" "$sp" "$qsp"
row "page to painted" "$po" "$qpo"
row "page $pn pages" "$pp" "$qpp"

"$bin" write "$lines" "$work"
runtime() {  # file -> seconds of "fxn7 script -file", the least of three
  for run in 1 2 3; do
    /usr/bin/time -f "%e" "$fxn7" script -file="$1" 2>&1 >/dev/null | tail -n1
  done | sort -n | head -n1
}
big=$(runtime "$work/big.pas")
one=$(runtime "$work/one.pas")
b=$(best "$bin" build "$lines")
awk -v w="$(get "$b" build)" -v big="$big" -v one="$one" -v done="$(get "$b" done)" 'BEGIN {
  p = (big - one) * 1000
  printf "%-22s %10.1f %10.1f %7.2f  (fxn7 script -file %.2f s less %.2f s; Done.: %s)\n",
    "window Build", w, p, (p > 0 ? w / p : 0), big, one, (done == 1 ? "yes" : "no") }'

r=$(best "$bin" replace "$lines")
awk -v n="$(get "$r" replaced)" -v a="$(get "$r" ms)" -v n2="$(get "$r" replaced2)" -v b="$(get "$r" ms2)" 'BEGIN {
  printf "%-22s %10.1f ms for %d, %.1f ms for %d: %.2f times\n", "Yes to All", a, n, b, n2, (a > 0 ? b / a : 0) }'
