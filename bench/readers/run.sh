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
measure() {  # prints "seconds peak-KiB"; the processor seconds (user and system) go to cpu.txt
  /usr/bin/time -q -f "%e %M %U %S" -o "$out/time.txt" "$@" > "$out/stdout.txt"
  read -r wall peak user system < "$out/time.txt"
  awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f\n", u + s }' > "$out/cpu.txt"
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
  # Wall times follow the machine's load; the goals are judged on processor time (user and
  # system, the import's own and that of any program it runs). The import unpacks the file in
  # process; the outside decompiler chmls is timed on the same file for comparison.
  echo "load: $(uptime | sed 's/.*load average: //')"
  # The run of three whose processor time is the middle one: "cpu wall peak".
  middle() { sort -n | sed -n 2p; }
  imports() {  # book: three imports
    for _ in 1 2 3; do
      read -r _ peak < <(measure "$importer" "$1/handbook.chm")
      read -r wall cpu < "$out/stdout.txt"
      echo "$cpu $wall $peak"
    done | middle
  }
  for copies in 1 4; do
    book="$out/book$copies"
    python3 "$here/chm-project.py" "$pages" "$book" "$copies" >/dev/null
    read -r chmcmd_s chmcmd_peak < <(cd "$book" && measure chmcmd help.hhp)
    chmcmd_cpu=$(cat "$out/cpu.txt")
    read -r import_cpu import_s import_peak < <(imports "$book")
    rm -rf "$out/extracted" && mkdir -p "$out/extracted"
    measure chmls extractall "$book/handbook.chm" "$out/extracted" >/dev/null 2>&1
    chmls_cpu=$(cat "$out/cpu.txt")
    read -r _ _ < <(measure "$importer" "$book/handbook.chm" "$book/built/handbook.chm")
    read -r build_s build_cpu < <(sed -n 2p "$out/stdout.txt")
    if [ "$copies" = 1 ]; then
      one_s=$import_s one_cpu=$import_cpu
      read -r pandoc_s pandoc_peak < <(measure pandoc -f html -t native -o "$out/pandoc.native" "$book"/1/*.html)
      pandoc_cpu=$(cat "$out/cpu.txt")
      read -r parse_cpu parse_s < <(for _ in 1 2 3; do
        read -r wall _ < <(measure xmllint --html --noout "$book"/1/*.html)
        echo "$(cat "$out/cpu.txt") $wall"
      done | middle)
      echo "handbook, 127 pages, 418 contents entries:"
      echo "  import $import_s s wall, $import_cpu s processor (middle of three; unpacked in process, where chmls extractall alone takes $chmls_cpu s), $import_peak KiB peak"
      echo "  pandoc $pandoc_s s wall, $pandoc_cpu s processor, $pandoc_peak KiB peak: $(ratio "$pandoc_cpu" "$import_cpu") times the import's processor time (goal at least 5; wall $(ratio "$pandoc_s" "$import_s")), $(ratio "$pandoc_peak" "$import_peak") times its memory (goal above 4)"
      echo "  xmllint --html $parse_s s wall, $parse_cpu s processor: the import takes $(ratio "$import_cpu" "$parse_cpu") times the plain parse's processor time (goal at most 10; wall $(ratio "$import_s" "$parse_s"))"
    else
      echo "four copies, 508 pages, 1,672 contents entries:"
      echo "  import $import_s s wall, $import_cpu s processor (middle of three; unpacked in process, where chmls extractall alone takes $chmls_cpu s), $import_peak KiB peak: $(ratio "$import_cpu" "$one_cpu") times one copy's processor time (goal at most 4.5; wall $(ratio "$import_s" "$one_s"))"
    fi
    echo "  compiled help build of the imported book $build_s s wall, $build_cpu s processor; chmcmd on the book's project $chmcmd_s s wall, $chmcmd_cpu s processor, $chmcmd_peak KiB peak: $(ratio "$build_cpu" "$chmcmd_cpu") times chmcmd's processor time (goal at most 1.5; wall $(ratio "$build_s" "$chmcmd_s"))"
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
  read -r import_s import_cpu < "$out/stdout.txt"
  echo "import of the 1,000 Markdown files: $import_s s wall, $import_cpu s processor, $peak KiB peak"
fi
