#!/usr/bin/env bash
# The main job: installs what is needed, builds, runs the bundled sample script, then makes the
# sample project in build/sample with the script command and builds its web site and compiled
# help with the build command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh"
fxn7="$root/build/bin/fxn7"
"$fxn7" -silent script -file="$root/samples/scripts/welcome.pas"
sample="$root/build/sample"
rm -rf "$sample"
mkdir -p "$sample"
cp -r "$root/samples/project" "$sample/sources"
(cd "$sample" && "$fxn7" -silent script -file="$root/samples/scripts/make-sample.pas")
"$fxn7" "$sample/sample.fxn" -silent build
echo "Web site: $sample/output/html/index.html"
echo "Compiled help: $sample/output/chm/sample.chm"
echo "E-book: $sample/output/epub/sample.epub"
echo "Markdown: $sample/output/markdown/sample.md"
echo "Qt Help: $sample/output/qthelp/sample.qhc (with sample.qch)"
echo "PDF: $sample/output/pdf/sample.pdf (protected: sample-protected.pdf, password \"reader\")"
echo "Word: $sample/output/word/sample.docx and sample.rtf"
