#!/usr/bin/env bash
# The site build against Hugo on the same topics given as Markdown (make-sources.py: front
# matter with the caption and order, the plainest layouts that show a page), side by side in one
# run: a build into an empty folder on one core each (ours -jobs=1, Hugo GOMAXPROCS=1) and on
# four each, the build again over its own output, the build after one topic changed (Hugo run
# again: without its watch server it renders every page), and the copy floor. Prints wall and
# CPU seconds, peak memories and the ratios ours / Hugo. Not part of the suite.
# Usage: bench/build/hugo.sh [topics (1000)] [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/timing.sh" "$root/tools/deps/bench/build.txt" "${2:-}"
n=${1:-1000}
. "$here/ours.sh"

src="$sources/hugo"
for cores in 1 4; do
  rm -rf "$work/hugo-$cores"
  timed "hugo-$cores" env GOMAXPROCS=$cores hugo --quiet -s "$src" -d "$work/hugo-$cores"
done
timed hugo-again env GOMAXPROCS=4 hugo --quiet -s "$src" -d "$work/hugo-4"
page="$src/content/$middle.md"
{ sed -n '1,/^---$/p;' "$page" | head -4; cat "$sources/md/t0001.md"; } > "$page.new"
mv "$page.new" "$page"
timed hugo-changed env GOMAXPROCS=4 hugo --quiet -s "$src" -d "$work/hugo-4"

header hugo
row "site, one core each" ours-j1 hugo-1
row "site, four cores each" ours-j4 hugo-4
row "again, nothing changed" ours-again hugo-again
row "one topic changed" ours-changed hugo-changed
row "copy of our site (cp -r)" copy hugo-4
echo "files our build rewrote after the change: $rewritten"
