#!/usr/bin/env bash
# Times laying out and paginating about 1,000 A4 pages of mixed content on one core, ours with
# and without writing the PDF, against LibreOffice converting the same document as HTML (and a
# one-page file, for its start-up). Prints times, ratios, page counts and peak memory.
# Usage: bench/layout/run.sh [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bash "$root/tools/install-deps.sh" "$root/tools/deps/bench/layout.txt"
build="$root/build-bench-layout"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_layout >/dev/null
out=${1:-$(mktemp -d)}
mkdir -p "$out"
bin="$build/bench_layout"
export QT_QPA_PLATFORM=offscreen
# label, command...: prints the program's line, wall and processor seconds (user and system,
# steadier than wall time on a shared machine) and peak memory
measure() {
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$out/time.txt" taskset -c 0 "$@" > "$out/run.txt"
  read -r secs user sys kb < "$out/time.txt"
  local cpu
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  printf '%-28s %8.2f s (cpu %6.2f s) %8d MB  %s\n' "$label" "$secs" "$cpu" $((kb / 1024)) \
    "$(cat "$out/run.txt")"
  eval "${label//[^a-z]/_}=$secs"
  eval "${label//[^a-z]/_}_cpu=$cpu"
}
"$bin" html "$out/bench.html"
"$bin" html "$out/one.html" 1
measure "ours layout" "$bin" layout
measure "ours with pdf" "$bin" pdf "$out/ours.pdf"
# Four times the pages: how time and memory grow with the document.
measure "ours with pdf, 4x" "$bin" pdf "$out/ours4.pdf" 5060
# A profile of its own, so that no other running LibreOffice takes the conversion over; the
# one-page run also makes the profile.
profile="-env:UserInstallation=file://$out/lo-profile"
measure "soffice one page" soffice "$profile" --headless --infilter="HTML (StarWriter)" \
  --convert-to pdf --outdir "$out/lo1" "$out/one.html"
measure "soffice" soffice "$profile" --headless --infilter="HTML (StarWriter)" --convert-to pdf \
  --outdir "$out" "$out/bench.html"
echo "pages: ours $(pdfinfo "$out/ours.pdf" | awk '/^Pages/ {print $2}')," \
  "LibreOffice $(pdfinfo "$out/bench.pdf" | awk '/^Pages/ {print $2}')"
awk -v a="$soffice" -v b="$ours_with_pdf" -v c="$soffice_cpu" -v d="$ours_with_pdf_cpu" \
  'BEGIN { printf "LibreOffice / ours with pdf: %.1f (processor time %.1f)\n", a / b, c / d }'
