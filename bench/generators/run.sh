#!/usr/bin/env bash
# Times our builds of the 1,000-topic benchmark project (bench/build/make-project.sh) side by side
# with a converter making the same kind of output from the same content written as Markdown, and
# prints for each pair the wall times, the ratio and the peak memories (GNU time). One function
# per compared pair; a further output kind adds its function and its line in "pairs".
# Usage: bench/generators/run.sh [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/timing.sh" "$root/tools/deps/bench/generators.txt" "${1:-}"
project="$work/p1000/bench.fxn"

# report <label> <ours> <theirs> <their name>: one line per side and the ratio.
report() {
  printf "%-40s %9s %9s\n" "$1: fxn7 build" "$(secs "$2")" "$(mib "$2")"
  printf "%-40s %9s %9s\n" "$1: $4" "$(secs "$3")" "$(mib "$3")"
  awk -v o="$(secs "$2")" -v t="$(secs "$3")" -v l="$1" -v n="$4" \
    'BEGIN { printf "%-40s %9.1f\n", l ": " n " over fxn7 (times)", (o > 0 ? t / o : 0) }'
}

# The same content as one Markdown book: every topic in contents order, chapters as level-1
# headings (the converters' chapter breaks), their topics below.
markdown_book() {
  local book="$work/p1000/book.md" md="$work/p1000/sources/md"
  [ -f "$book" ] && return
  python3 - "$md" "$book" <<'PY'
import os, sys
md, book = sys.argv[1], sys.argv[2]
names = sorted(f for f in os.listdir(md) if f.endswith(".md"))
with open(book, "w") as out:
    out.write("---\ntitle: Benchmark\nlang: en\n---\n\n")
    for k, name in enumerate(names):
        i = k + 1
        chapter = (i - 1) % 10 == 0
        caption = ("Chapter %d" % ((i - 1) // 10 + 1)) if chapter else "Topic %d" % i
        out.write(("# " if chapter else "## ") + caption + "\n\n")
        out.write(open(os.path.join(md, name)).read() + "\n")
PY
}

# ePub: our build against pandoc making an ePub of the Markdown book.
pair_epub() {
  local build="Build epub documentation"
  rm -rf "$work/epub"
  timed ours-epub "$fxn7" "$project" -silent build "-only=$build" \
    "-output=$build:$work/epub/bench.epub"
  [ -s "$work/epub/bench.epub" ] || { echo "no ePub written, see $work/ours-epub.log" >&2; exit 1; }
  markdown_book
  timed pandoc-epub pandoc -f markdown -o "$work/pandoc.epub" "$work/p1000/book.md"
  report "ePub" ours-epub pandoc-epub "pandoc -o x.epub"
}

pairs=(pair_epub)

bash "$root/bench/build/make-project.sh" "$project" 1000 > /dev/null
printf "%-40s %9s %9s\n" "1,000 topics" "seconds" "peak MiB"
for pair in "${pairs[@]}"; do "$pair"; done
