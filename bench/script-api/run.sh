#!/usr/bin/env bash
# The topic walk of a script through the API against the same walk in python3 with sqlite3 over
# the saved project file, at 1,000 and 10,000 topics: times, the ratio (ours / python; below 1
# means we are faster) and our time per topic; other sizes may be given as arguments. Needs a
# build in build/ (tools/build.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fxn7="$root/build/bin/fxn7"
[ -x "$fxn7" ] || { echo "build first: tools/build.sh" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/run"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
printf "%-8s %10s %10s %12s %16s\n" topics ours python3 ours/python "ours per topic"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000)
for n in "${sizes[@]}"; do
  project="$work/bench$n.fxn"
  sed -e "s|@PROJECT@|$project|" -e "s|@N@|$n|" "$here/create.pas" > "$work/create.pas"
  "$fxn7" -s script -file="$work/create.pas" >/dev/null
  ours=$("$fxn7" -s "$project" script -file="$here/walk.pas" | sed -n 's/^seconds \([0-9.e-]*\).*/\1/p')
  py=$(python3 "$here/walk.py" "$project" | sed -n 's/^seconds \([0-9.e-]*\).*/\1/p')
  ratio=$(echo "$ours / $py" | bc -l)
  per=$(echo "$ours * 1000000 / $n" | bc -l)
  printf "%-8s %10.3f %10.3f %12.2f %13.1f us\n" "$n" "$ours" "$py" "$ratio" "$per"
done
