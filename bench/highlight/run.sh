#!/usr/bin/env bash
# Colours 10,000-line C++, HTML and Python files to a complete HTML document with our exporter
# and with pygmentize (python3-pygments), and prints the time ratios (ours / pygments; below 1
# means we are faster). Needs a build in build/ (tools/build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
lib="$root/build/platform/syntax/libfxn_platform_syntax.a"
runner="$root/build/bench-highlight-runner"
[ -f "$lib" ] || { echo "build first: tools/build.sh" >&2; exit 1; }
command -v pygmentize >/dev/null || { echo "pygmentize missing: apt-get install python3-pygments" >&2; exit 1; }
if [ ! -x "$runner" ] || [ "$runner" -ot "$lib" ] || [ "$runner" -ot "$here/runner.cpp" ]; then
  g++ -std=c++20 -O2 -fPIC -I"$root" $(pkg-config --cflags Qt6Core) "$here/runner.cpp" "$lib" \
    $(pkg-config --libs Qt6Core) -o "$runner"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_samples.py" "$work"

seconds() {  # best of three wall times of a command
  local best=""
  for _ in 1 2 3; do
    local s e
    s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
    local t; t=$(echo "$e - $s" | bc -l)
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}

system="$root/system/Syntax"
printf "%-8s %9s %9s %14s\n" file ours pygments ours/pygments
for spec in "cpp:CandCPlusPlus:cpp" "html:HTML:html" "py:Python:python"; do
  IFS=: read -r ext lang lexer <<<"$spec"
  ours=$(seconds "$runner" "$lang" "$work/sample.$ext" "$work/ours.$ext.html" "$system/$lang.ini")
  peer=$(seconds pygmentize -l "$lexer" -f html -O full -o "$work/peer.$ext.html" "$work/sample.$ext")
  printf "%-8s %9.3f %9.3f %14.2f\n" "$ext" "$ours" "$peer" "$(echo "$ours / $peer" | bc -l)"
done
