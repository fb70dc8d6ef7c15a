#!/usr/bin/env bash
# Runs the find and replace benchmark on the build benchmark's project (bench/build/make-project.sh)
# of 1,000 and of 4,000 topics: Find All of a word (whole word, caseless) against grep -c -i -w
# over each topic's plain text exported by fxn7 script, its search phase over built texts apart;
# Find All of a regular expression against grep -c -P; Replace All with the save against sed -i
# over the Markdown sources; hit counts beside grep -o | wc -l; the results list with 50,000
# hits against a plain list view. Prints the figures and the ratios.
# Usage: bench/search/run.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
runs=${1:-3}
word=careful
replacement=cautious
regex='\bcomp\w+'
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target fxn7 bench_search >/dev/null
work="$build/bench/search"
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen

now() { date +%s%N; }
# The best of the runs of a command, in milliseconds.
best() {
  local b=""
  for _ in $(seq "$runs"); do
    local s e
    s=$(now)
    "$@" >/dev/null
    e=$(now)
    local t=$(( (e - s) / 1000 ))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  awk -v us="$b" 'BEGIN { printf "%.1f", us / 1000 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

declare -A total
for n in 1000 4000; do
  dir="$work/p$n"
  if [ ! -f "$dir/project.fxn" ]; then
    "$root/bench/build/make-project.sh" "$dir/project.fxn" "$n" >/dev/null
  fi
  if [ ! -f "$dir/export.txt" ]; then
    script=$(mktemp --suffix=.pas)
    cat > "$script" <<'PAS'
var topics := FxnTopics.GetTopicList(False);
for var i := 0 to Length(topics) - 1 do begin
  var ed := FxnEditor.CreateTemporaryEditor;
  FxnEditor.InsertTopicContent(ed, topics[i].Id);
  PrintLn(FxnEditor.GetContentAsText(ed));
  FxnEditor.DestroyTemporaryEditor(ed);
end;
PAS
    "$build/bin/fxn7" -silent "$dir/project.fxn" script -file="$script" > "$dir/export.txt"
    rm -f "$script"
  fi
  out=$("$build/bin/bench_search" "$dir/project.fxn" "$word" "$replacement" "$regex" "$runs")
  get() { echo "$out" | awk -v k="$1" '$1 == k { print $2 }'; }
  grep_w=$(best grep -c -i -w "$word" "$dir/export.txt")
  grep_p=$(best grep -c -P -i "$regex" "$dir/export.txt")
  hits_w=$(grep -o -i -w "$word" "$dir/export.txt" | wc -l)
  hits_p=$(grep -o -P -i "$regex" "$dir/export.txt" | wc -l)
  md=$(mktemp -d)
  cp -r "$dir/sources/md/." "$md/"
  s=$(now)
  sed -i "s/\\b$word\\b/$replacement/gI" "$md"/*.md
  e=$(now)
  sed_ms=$(awk -v us=$(( (e - s) / 1000 )) 'BEGIN { printf "%.1f", us / 1000 }')
  rm -rf "$md"
  total[$n]=$(get word_ms)
  echo "== $n topics"
  echo "Find All word:  $(get word_ms) ms (search phase $(get word_search_ms) ms) | grep -c -i -w $grep_w ms | phase/grep $(ratio "$(get word_search_ms)" "$grep_w")"
  echo "  hits:         $(get word_hits) (phase $(get word_search_hits)) | grep -o | wc -l $hits_w"
  echo "Find All regex: $(get regex_ms) ms (search phase $(get regex_search_ms) ms) | grep -c -P $grep_p ms | phase/grep $(ratio "$(get regex_search_ms)" "$grep_p")"
  echo "  hits:         $(get regex_hits) (phase $(get regex_search_hits)) | grep -o -P | wc -l $hits_p"
  echo "Replace All + save: $(get replace_ms) ms (Replace All $(get replace_only_ms) ms, $(get replace_hits) hits, longest pause $(get longest_pause_ms) ms) | sed -i $sed_ms ms | ratio $(ratio "$(get replace_ms)" "$sed_ms")"
  echo "Results list, 50,000 hits to first paint: $(get results_ms) ms | plain QListView over QStringListModel $(get results_plain_ms) ms | ratio $(ratio "$(get results_ms)" "$(get results_plain_ms)")"
done
echo "== Find All word, 4,000 against 1,000 topics: $(ratio "${total[4000]}" "${total[1000]}")"
