#!/usr/bin/env bash
# Builds and runs the readers benchmark: 1,000 generated Markdown topics (about 4 MB; a list, a
# table and a note each) read into the model, against one pandoc run over the same files
# (-f markdown -t native); the same content as one DOCX, RTF and HTML file (HTML by pandoc, DOCX
# and RTF converted from it by LibreOffice) read by our readers and by pandoc's. Prints times,
# peak memory (GNU time) and their ratios (pandoc over ours: above 1, ours wins).
# Usage: bench/readers/run.sh [runs] [folder to keep the files in]
#
# "real" mode, on the Debian Administrator's Handbook (package debian-handbook) with the main
# build tree: its 127 HTML pages compiled by chmcmd with the front page's contents, and a book of
# four copies (508 pages), imported through the import dialog's run; times and peak memory beside
# pandoc (-f html -t native) and xmllint --html on the same pages, and the compiled help build of
# the imported book against chmcmd on the book's own project.
# Usage: bench/readers/run.sh real [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-bench-readers"
mode=${1:-3}
runs=$mode
[ "$mode" = real ] && runs=1
out=${2:-$(mktemp -d)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
measure() {  # prints "seconds peak-KiB"
  /usr/bin/time -q -f "%e %M" -o "$out/time.txt" "$@" > "$out/stdout.txt"
  read -r wall peak < "$out/time.txt"
  echo "$wall $peak"
}
report() {  # kind ours ours-peak theirs theirs-peak
  awk -v k="$1" -v o="$2" -v op="$3" -v t="$4" -v tp="$5" 'BEGIN {
    printf "%-4s ours %.3f s, %d KiB peak; pandoc %.2f s, %d KiB peak; time ratio %.1f, memory ratio %.1f\n",
      k, o, op, t, tp, (o > 0 ? t / o : 0), (op > 0 ? tp / op : 0) }'
}
if [ "$mode" = real ]; then
  pages=/usr/share/doc/debian-handbook/html/en-US
  [ -d "$pages" ] || { echo "needs the package debian-handbook (tools/deps/corpus.txt)"; exit 1; }
  [ -f "$root/build/build.ninja" ] || { echo "needs the main build tree (bash tools/build.sh)"; exit 1; }
  cmake --build "$root/build" --target bench_import_documents fxn7lsvr fxn_system_folders -j3 >/dev/null
  importer="$root/build/bin/bench_import_documents"
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
  for copies in 1 4; do
    book="$out/book$copies"
    python3 "$here/chm-project.py" "$pages" "$book" "$copies" >/dev/null
    read -r chmcmd_s chmcmd_peak < <(cd "$book" && measure chmcmd help.hhp)
    read -r _ import_peak < <(measure "$importer" "$book/handbook.chm")
    import_s=$(head -n 1 "$out/stdout.txt")
    read -r _ _ < <(measure "$importer" "$book/handbook.chm" "$book/built/handbook.chm")
    build_s=$(sed -n 2p "$out/stdout.txt")
    if [ "$copies" = 1 ]; then
      one_s=$import_s
      read -r pandoc_s pandoc_peak < <(measure pandoc -f html -t native -o "$out/pandoc.native" "$book"/1/*.html)
      read -r parse_s _ < <(measure xmllint --html --noout "$book"/1/*.html)
      echo "handbook, 127 pages, 418 contents entries:"
      echo "  import $import_s s, $import_peak KiB peak"
      echo "  pandoc $pandoc_s s, $pandoc_peak KiB peak: $(ratio "$pandoc_s" "$import_s") times the import's time (goal at least 5), $(ratio "$pandoc_peak" "$import_peak") times its memory (goal above 4)"
      echo "  xmllint --html $parse_s s: the import takes $(ratio "$import_s" "$parse_s") times the plain parse (goal at most 10)"
    else
      echo "four copies, 508 pages, 1,672 contents entries:"
      echo "  import $import_s s, $import_peak KiB peak: $(ratio "$import_s" "$one_s") times one copy (goal at most 4.5)"
    fi
    echo "  compiled help build of the imported book $build_s s; chmcmd on the book's project $chmcmd_s s, $chmcmd_peak KiB peak: $(ratio "$build_s" "$chmcmd_s") times chmcmd (goal at most 1.5)"
  done
  exit 0
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_readers -j3 >/dev/null
bin="$build/bench_readers"
"$bin" gen "$out/md"
pandoc -f markdown -t html -s --metadata title=Bench -o "$out/all.html" "$out/md/all.md"
profile=$(mktemp -d)
for f in "docx:MS Word 2007 XML" "rtf:Rich Text Format"; do
  soffice -env:UserInstallation=file://"$profile" --headless --infilter="HTML (StarWriter)" \
    --convert-to "$f" --outdir "$out" "$out/all.html" >/dev/null 2>&1
done
rm -rf "$profile"
read -r _ peak < <(measure "$bin" md "$out/md" 1)
ours=$("$bin" md "$out/md" "$runs")
read -r theirs theirs_peak < <(measure pandoc -f markdown -t native -o "$out/pandoc.native" "$out"/md/t*.md)
report md "$ours" "$peak" "$theirs" "$theirs_peak"
for kind in docx rtf html; do
  file="$out/all.$kind"
  [ -f "$file" ] || { echo "$kind: no $file (LibreOffice missing?)"; continue; }
  read -r _ peak < <(measure "$bin" "$kind" "$file" 1)
  ours=$("$bin" "$kind" "$file" "$runs")
  read -r theirs theirs_peak < <(measure pandoc -f "$kind" -t native -o "$out/pandoc.native" "$file")
  report "$kind" "$ours" "$peak" "$theirs" "$theirs_peak"
done
# The import of the 1,000 files through the document importer into a project (needs the main
# build tree, bash tools/build.sh).
if [ -f "$root/build/build.ninja" ]; then
  cmake --build "$root/build" --target bench_import_documents -j3 >/dev/null
  read -r _ peak < <(measure "$root/build/bin/bench_import_documents" "$out/md")
  echo "import of the 1,000 Markdown files: $(cat "$out/stdout.txt") s, $peak KiB peak"
fi
