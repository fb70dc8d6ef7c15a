#!/usr/bin/env bash
# Builds and runs the readers benchmark: 1,000 generated Markdown topics (about 4 MB; a list, a
# table and a note each) read into the model, against one pandoc run over the same files
# (-f markdown -t native); the same content as one DOCX, RTF and HTML file (HTML by pandoc, DOCX
# and RTF converted from it by LibreOffice) read by our readers and by pandoc's. Prints times,
# peak memory (GNU time) and their ratios (pandoc over ours: above 1, ours wins).
# Usage: bench/readers/run.sh [runs] [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-bench-readers"
runs=${1:-3}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target bench_readers -j3 >/dev/null
bin="$build/bench_readers"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
"$bin" gen "$out/md"
pandoc -f markdown -t html -s --metadata title=Bench -o "$out/all.html" "$out/md/all.md"
profile=$(mktemp -d)
for f in "docx:MS Word 2007 XML" "rtf:Rich Text Format"; do
  soffice -env:UserInstallation=file://"$profile" --headless --infilter="HTML (StarWriter)" \
    --convert-to "$f" --outdir "$out" "$out/all.html" >/dev/null 2>&1
done
rm -rf "$profile"
measure() {  # prints "seconds peak-KiB"
  /usr/bin/time -f "%e %M" -o "$out/time.txt" "$@" > "$out/stdout.txt"
  read -r wall peak < "$out/time.txt"
  echo "$wall $peak"
}
report() {  # kind ours ours-peak theirs theirs-peak
  awk -v k="$1" -v o="$2" -v op="$3" -v t="$4" -v tp="$5" 'BEGIN {
    printf "%-4s ours %.3f s, %d KiB peak; pandoc %.2f s, %d KiB peak; time ratio %.1f, memory ratio %.1f\n",
      k, o, op, t, tp, (o > 0 ? t / o : 0), (op > 0 ? tp / op : 0) }'
}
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
