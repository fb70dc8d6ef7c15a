#!/usr/bin/env bash
# Times the analyzer over a generated 1,000-topic project: one run with the six reporters, one
# with the spelling reporter alone, "hunspell -l" over the plain text of the same topics (GNU
# time) and a plain libhunspell loop over their words (without and with a per-word cache).
# Prints each time (the fastest of three runs), our peak memory and the ratios.
# Usage: bench/analyzer/run.sh [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bash "$root/tools/install-deps.sh" "$root/tools/deps/bench/analyzer.txt"
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_analyzer >/dev/null
out=${1:-$(mktemp -d)}
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/run" "$home/Documents"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
export QT_QPA_PLATFORM=offscreen FXN_SERVER_LIBRARY_DIR="$build/bin"
bin="$build/bin/bench_analyzer"
rm -f "$out/bench.fxn"
"$bin" make "$out"
# Each run three times; the fastest counts (the machine may be shared).
best() {
  for _ in 1 2 3; do "$bin" "$1" "$out"; done | sort -n | head -1
}
read -r all allPeak allWrong < <(best all)
read -r spell spellPeak spellWrong < <(best spelling)
read -r loop cached words loopWrong < <(best loop)
/usr/bin/time -f "%e %M" -o "$out/time.txt" hunspell -l -i utf-8 -d en_US "$out/topics.txt" >"$out/hunspell.txt"
read -r theirs theirPeak < "$out/time.txt"
awk -v a="$all" -v ap="$allPeak" -v s="$spell" -v sp="$spellPeak" -v w="$spellWrong" \
    -v l="$loop" -v c="$cached" -v n="$words" -v t="$theirs" -v tp="$theirPeak" \
    -v h="$(wc -l < "$out/hunspell.txt")" 'BEGIN {
  printf "six reporters: %.3f s, %d MiB peak (goal under 1 s)\n", a, ap
  printf "spelling alone: %.3f s, %d MiB peak, %d misspelled\n", s, sp, w
  printf "hunspell -l: %.2f s, %d MiB peak, %d misspelled; ours / hunspell -l %.2f (goal at most 1.5)\n", t, tp / 1024, h, (t > 0 ? s / t : 0)
  printf "libhunspell loop over %d words: %.3f s, %.3f s with a per-word cache; ours / loop %.2f (aim 1.5)\n", n, l, c, (l > 0 ? s / l : 0)
}'
