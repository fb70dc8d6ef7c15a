#!/usr/bin/env bash
# The outputs as readers' tools check them: the sample's web site and pages of the 1,000-topic
# benchmark project's site audited by Lighthouse and axe-core (audit.mjs), the sample's e-book
# by the DAISY accessibility checker, the sample's PDF by qpdf and its structure tree by
# pdfinfo. The checkers are the npm packages package-lock.json pins, installed into
# <build folder>/npm/tests/audit/ by tools/install-deps.sh (tools/deps/npm.list); they run
# Debian's Chromium (tools/deps/audit.txt).
# Usage: tests/audit/run.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
fxn7="$build/bin/fxn7"
[ -x "$fxn7" ] || { echo "build first: tools/build.sh" >&2; exit 1; }
for tool in chromium node qpdf pdfinfo; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: bash tools/install-deps.sh" >&2; exit 1; }
done
export PUPPETEER_EXECUTABLE_PATH=$(command -v chromium)
export PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROMIUM_DOWNLOAD=1

tools="$build/npm/tests/audit/node_modules"
cmp -s "$here/package-lock.json" "$tools/.fxn-installed-lock.json" ||
  { echo "the checkers are not installed at their pinned versions: bash tools/install-deps.sh" >&2; exit 1; }
# Beside its packages, where node finds them.
cp "$here/audit.mjs" "$tools/../"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/run"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/sample/sources"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$root"/samples/project/* "$work/sample/sources/"
(cd "$work/sample" && "$fxn7" -s script -file="$root/samples/scripts/make-sample.pas" > make.log &&
  "$fxn7" "$work/sample/sample.fxn" -s build > build.log) ||
  { cat "$work"/sample/*.log; exit 1; }
out="$work/sample/output"
FXN7="$fxn7" bash "$root/bench/build/make-project.sh" "$work/bench/bench.fxn" 1000 > /dev/null
html="Build HTML documentation"
"$fxn7" "$work/bench/bench.fxn" -silent build "-only=$html" "-output=$html:$work/bench/html/index.html"

faults=0
echo "== sample site"
node "$tools/../audit.mjs" "$out/html" index.html +intro.html usage.html toc.html "search.html?q=diagram" ||
  faults=$((faults + 1))
echo "== benchmark site"
node "$tools/../audit.mjs" "$work/bench/html" t0505.html toc.html ||
  faults=$((faults + 1))

echo "== e-book"
"$tools/.bin/ace-cli" --silent --force --outdir "$work/ace" "$out/epub/sample.epub" || true
node -e '
  const r = require(process.argv[1]);
  const bad = r.assertions.flatMap(a => a.assertions || []).filter(a => a["earl:result"]["earl:outcome"] === "fail");
  for (const a of bad) console.log("FAIL ace " + a["earl:test"]["dct:title"] + ": " + a["earl:result"]["dct:description"]);
  console.log("ace: " + r["earl:result"]["earl:outcome"] + ", " + bad.length + " violations");
  process.exit(bad.length === 0 && r["earl:result"]["earl:outcome"] === "pass" ? 0 : 1);
' "$work/ace/report.json" || faults=$((faults + 1))

echo "== PDF"
for pdf in "$out"/pdf/*.pdf; do
  case "$pdf" in *protected*) continue;; esac
  qpdf --check "$pdf" > /dev/null || { echo "FAIL qpdf --check $pdf"; faults=$((faults + 1)); }
  # Tagged, with the sample's headings, list items, table cells and picture in its structure
  # tree, and alternative text on every figure.
  pdfinfo "$pdf" | grep -Eq '^Tagged: +yes' || { echo "FAIL $pdf is not tagged"; faults=$((faults + 1)); }
  pdfinfo -struct "$pdf" > "$work/struct.txt"
  for tag in H1 H2 P L LI Lbl LBody Table TR TH TD Figure TOC TOCI; do
    grep -Eq "^ *$tag( |:|\$)" "$work/struct.txt" || { echo "FAIL $pdf: no $tag in its structure"; faults=$((faults + 1)); }
  done
  qpdf --json "$pdf" > "$work/pdf.json"
  node -e '
    const objects = require(process.argv[1]).qpdf[1];
    const figures = Object.values(objects).map(o => o.value || {}).filter(v => v["/S"] === "/Figure");
    const bare = figures.filter(v => !(v["/Alt"] || "").replace(/^u:/, "").trim());
    console.log("pdf: " + figures.length + " figures, " + bare.length + " without alternative text");
    process.exit(figures.length > 0 && bare.length === 0 ? 0 : 1);
  ' "$work/pdf.json" || { echo "FAIL $pdf: a figure without alternative text"; faults=$((faults + 1)); }
done

[ "$faults" -eq 0 ] && echo "audit passed" || { echo "audit: $faults checks failed"; exit 1; }
