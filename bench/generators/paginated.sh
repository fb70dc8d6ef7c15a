#!/usr/bin/env bash
# Times the paginated builds side by side with GNU time on a project of 1,000 topics of about
# 500 words (the same content also written as one Markdown file): our Word build against
# "pandoc -o x.docx" of the Markdown, our PDF build against LibreOffice converting our DOCX to
# PDF (its own profile, after one warm-up run). Each is run three times (RUNS) and its fastest run
# counts. Prints the times, the ratios (theirs over ours) and the peak memories, then our PDF
# time at 4,000 topics over the time at 1,000.
# Usage: bench/generators/paginated.sh [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/timing.sh" "$root/tools/deps/bench/generators.txt" "${1:-}"
out=$work

# A project of $1 topics in $2 (sources, the Markdown file and the project).
make_project() {
  local count=$1 dir=$2
  rm -rf "$dir"
  mkdir -p "$dir/sources"
  awk -v n="$count" -v dir="$dir" 'BEGIN {
    split("the project topic builds output help pages with links tables lists and notes every style search index content", w, " ")
    srand(7)
    for (t = 1; t <= n; t++) {
      f = dir "/sources/t" t ".md"
      printf "# Topic %d\n\n", t > f
      for (p = 0; p < 5; p++) {
        line = ""
        for (k = 0; k < 100; k++) line = line w[int(rand() * 18) + 1] " "
        printf "%s\n\n", line > f
      }
      close(f)
      system("cat " f " >> " dir "/all.md")
    }
  }'
  cat > "$dir/make.pas" <<PAS
FxnProjects.NewProject('bench.fxn');
for var i := 1 to $count do begin
  var id := FxnTopics.CreateTopic;
  FxnTopics.SetTopicCaption(id, 'Topic ' + IntToStr(i));
  FxnTopics.SetTopicHelpId(id, 't' + IntToStr(i));
  var ed := FxnEditor.CreateTemporaryEditor;
  FxnEditor.InsertFile(ed, 'sources/t' + IntToStr(i) + '.md');
  FxnEditor.SetAsTopicContent(ed, id);
  FxnEditor.DestroyTemporaryEditor(ed);
end;
var builds := FxnBuilds.GetBuildList;
for var i := 0 to High(builds) do
  FxnBuilds.DeleteBuild(builds[i].Id);
var pdf := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(pdf, 'pdf');
FxnBuilds.SetBuildName(pdf, 'PDF');
FxnBuilds.SetBuildOutput(pdf, 'out/bench.pdf');
var word := FxnBuilds.CreateBuild;
FxnBuilds.SetBuildKind(word, 'word');
FxnBuilds.SetBuildName(word, 'Word');
FxnBuilds.SetBuildOutput(word, 'out/bench.docx');
FxnProjects.SaveProject;
FxnProjects.CloseProject;
PAS
  (cd "$dir" && "$fxn7" -silent script -file=make.pas >/dev/null)
}

# best <name> <command...>: the fastest of $runs timed runs (the machine is shared), kept under
# the name for secs and mib.
runs=${RUNS:-3}
best() {
  local name=$1 k fastest=1; shift
  for ((k = 1; k <= runs; k++)); do
    timed "$name-$k" "$@"
    awk -v a="$(secs "$name-$k")" -v b="$(secs "$name-$fastest")" 'BEGIN { exit !(a < b) }' &&
      fastest=$k
  done
  cp "$work/$name-$fastest.time" "$work/$name.time"
}

make_project 1000 "$out/p1000"
p=$out/p1000
best word "$fxn7" "$p/bench.fxn" -silent build -only=Word
best pdf "$fxn7" "$p/bench.fxn" -silent build -only=PDF
best pandoc pandoc -o "$p/pandoc.docx" "$p/all.md"
profile="-env:UserInstallation=file://$out/office"
soffice "$profile" --headless --convert-to pdf --outdir "$out/warm" "$p/out/bench.docx" >/dev/null 2>&1
best office soffice "$profile" --headless --convert-to pdf --outdir "$out/office-pdf" \
  "$p/out/bench.docx"

make_project 4000 "$out/p4000"
best pdf4 "$fxn7" "$out/p4000/bench.fxn" -silent build -only=PDF

awk -v ws="$(secs word)" -v wm="$(mib word)" -v ps="$(secs pdf)" -v pm="$(mib pdf)" \
    -v ds="$(secs pandoc)" -v dm="$(mib pandoc)" -v os="$(secs office)" -v om="$(mib office)" \
    -v p4="$(secs pdf4)" -v p4m="$(mib pdf4)" 'BEGIN {
  printf "Word, 1,000 topics: ours %.2f s (%d MiB); pandoc -o x.docx %.2f s (%d MiB); ratio %.1f\n",
    ws, wm, ds, dm, (ws > 0 ? ds / ws : 0)
  printf "PDF, 1,000 topics: ours %.2f s (%d MiB); soffice --convert-to pdf %.2f s (%d MiB); ratio %.1f\n",
    ps, pm, os, om, (ps > 0 ? os / ps : 0)
  printf "PDF, 4,000 topics: ours %.2f s (%d MiB); 4,000 over 1,000: %.2f\n",
    p4, p4m, (ps > 0 ? p4 / ps : 0) }'
