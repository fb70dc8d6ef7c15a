#!/usr/bin/env bash
# The site build against MkDocs on the same topics given as Markdown (make-sources.py: a heading
# per page, the chapters as the navigation, the built-in theme), side by side in one run: a build
# into an empty folder (ours on one job and on four; MkDocs runs on one core), the build again,
# and the build after one topic changed (MkDocs' "--dirty" build, which writes only the pages
# whose sources changed), and the copy floor. Prints wall and CPU seconds, peak memories and the
# ratios ours / MkDocs. Not part of the suite.
# Usage: bench/build/mkdocs.sh [topics (1000)] [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/timing.sh" "$root/tools/deps/bench/build.txt" "${2:-}"
n=${1:-1000}
. "$here/ours.sh"

src="$sources/mkdocs"
rm -rf "$work/mkdocs"
timed mkdocs mkdocs build -q -f "$src/mkdocs.yml" -d "$work/mkdocs"
timed mkdocs-again mkdocs build -q --dirty -f "$src/mkdocs.yml" -d "$work/mkdocs"
page="$src/docs/$middle.md"
{ head -1 "$page"; echo; sed 's/\.html)/.md)/g' "$sources/md/t0001.md"; } > "$page.new"
mv "$page.new" "$page"
timed mkdocs-changed mkdocs build -q --dirty -f "$src/mkdocs.yml" -d "$work/mkdocs"

header mkdocs
row "site, one job against MkDocs" ours-j1 mkdocs
row "site, four jobs against MkDocs" ours-j4 mkdocs
row "again, nothing changed (--dirty)" ours-again mkdocs-again
row "one topic changed (--dirty)" ours-changed mkdocs-changed
row "copy of our site (cp -r)" copy mkdocs
echo "files our build rewrote after the change: $rewritten"
