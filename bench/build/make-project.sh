#!/usr/bin/env bash
# Makes the build benchmark's project: <out.fxn> with [topics] topics (default 1000) in chapters
# of ten, about 500 words, a list, a table and links to two other topics each, through "fxn7 script"; the
# same content as a Sphinx source tree lands in <out.fxn>'s folder under sources/sphinx.
# Other benchmarks reuse it. Needs a build in build/ (tools/build.sh).
# Usage: bench/build/make-project.sh <out.fxn> [topics]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fxn7="${FXN7:-$root/build/bin/fxn7}"
[ $# -ge 1 ] || { echo "usage: $0 <out.fxn> [topics]" >&2; exit 2; }
[ -x "$fxn7" ] || { echo "build first: tools/build.sh" >&2; exit 1; }
n=${2:-1000}
[[ "$n" =~ ^[1-9][0-9]{0,4}$ ]] || { echo "topics: 1 to 99999" >&2; exit 2; }
out=$(realpath -m "$1")
folder=$(dirname "$out")
mkdir -p "$folder"
rm -f "$out"
rm -rf "$folder/sources"
python3 "$here/make-sources.py" "$folder/sources" "$n"
script=$(mktemp --suffix=.pas)
trap 'rm -f "$script"' EXIT
sed -e "s|@PROJECT@|$out|" -e "s|@N@|$n|" -e "s|@SOURCES@|$folder/sources/md|" \
  "$here/make-project.pas" > "$script"
export QT_QPA_PLATFORM=offscreen
"$fxn7" -silent script -file="$script"
