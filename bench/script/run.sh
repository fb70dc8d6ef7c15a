#!/usr/bin/env bash
# Runs each benchmark program with our script engine, python3 and lua5.4 and prints the time
# ratios (ours / peer; below 1 means we are faster). Needs a build in build/ (tools/build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
lib="$root/build/platform/script/libfxn_platform_script.a"
runner="$root/build/bench-script-runner"
[ -f "$lib" ] || { echo "build first: tools/build.sh" >&2; exit 1; }
if [ ! -x "$runner" ] || [ "$runner" -ot "$lib" ] || [ "$runner" -ot "$here/runner.cpp" ]; then
  g++ -std=c++20 -O2 -fPIC -I"$root" $(pkg-config --cflags Qt6Core) "$here/runner.cpp" "$lib" \
    $(pkg-config --libs Qt6Core) -o "$runner"
fi
lua=$(command -v lua5.4 || true)
[ -n "$lua" ] || echo "lua5.4 not installed (apt-get install lua5.4): Lua column skipped" >&2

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

printf "%-10s %9s %9s %9s %12s %12s\n" program ours python3 lua5.4 ours/python ours/lua
for name in fib strings sort page tree sets; do
  src="$here/$name.pas"; flag=""
  if [ "$name" = page ]; then src="$here/page.html"; flag="--html"; fi
  ours=$(seconds "$runner" "$src" $flag)
  py=$(seconds python3 "$here/$name.py")
  if [ -n "$lua" ]; then lu=$(seconds "$lua" "$here/$name.lua"); else lu=0; fi
  rp=$(echo "$ours / $py" | bc -l)
  if [ -n "$lua" ]; then rl=$(echo "$ours / $lu" | bc -l); else rl=0; fi
  printf "%-10s %9.3f %9.3f %9.3f %12.2f %12.2f\n" "$name" "$ours" "$py" "$lu" "$rp" "$rl"
done
