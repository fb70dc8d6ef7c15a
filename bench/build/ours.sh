# The Folionix half of the peer benchmarks (hugo.sh, mkdocs.sh), sourced after bench/timing.sh
# with $here, $root, $fxn7 and $work set: makes the project of $n topics, then times its site
# build into an empty folder on one job and on four, the build again over its own output, and
# the build after one topic changed; and the copy floor (cp -r of the finished site).
html="Build HTML documentation"
project="$work/p$n/bench.fxn"
bash "$here/make-project.sh" "$project" "$n" > /dev/null
sources="$work/p$n/sources"

ours_build() {  # ours_build <name> <jobs> <folder>
  timed "$1" "$fxn7" "$project" -silent build "-only=$html" "-jobs=$2" "-output=$html:$3/index.html"
}
for jobs in 1 4; do
  rm -rf "$work/ours-j$jobs"
  ours_build "ours-j$jobs" "$jobs" "$work/ours-j$jobs"
done
cmp -s <(cd "$work/ours-j1" && find . -type f -exec md5sum {} + | sort -k2) \
       <(cd "$work/ours-j4" && find . -type f -exec md5sum {} + | sort -k2) ||
  { echo "one job and four jobs wrote different sites" >&2; exit 1; }
ours_build ours-again 4 "$work/ours-j4"
# One topic changed: its content becomes another topic's.
middle=$(printf 't%04d' $((n / 2)))
"$fxn7" -silent script "-execute=FxnProjects.OpenProject('$project', False);
var ed := FxnEditor.CreateTemporaryEditor;
FxnEditor.InsertFile(ed, '$sources/md/t0001.md');
FxnEditor.SetAsTopicContent(ed, FxnTopicsEx.FindTopicWithHelpId('$middle'));
FxnEditor.DestroyTemporaryEditor(ed);
FxnProjects.SaveProject;
FxnProjects.CloseProject;" > /dev/null
ours_build ours-changed 4 "$work/ours-j4"
rewritten=$(find "$work/ours-j4" -type f -newer "$work/ours-again.time" | wc -l)
rm -rf "$work/copy"
timed copy cp -r "$work/ours-j1" "$work/copy"

# Prints one line of the table: what, our seconds and peak MiB, the peer's, and the ratio.
row() {  # row <what> <ours> <peer>
  awk -v w="$1" -v o="$(secs "$2")" -v p="$(secs "$3")" -v oc="$(cpu "$2")" -v pc="$(cpu "$3")" \
      -v om="$(mib "$2")" -v pm="$(mib "$3")" 'BEGIN {
    printf "%-34s %8.2f %8.2f %6s %8.2f %8.2f %6s %7.2f %7.2f\n", w, o, oc, om, p, pc, pm,
      (p > 0 ? o / p : 0), (pc > 0 ? oc / pc : 0) }'
}
header() {  # header <peer>
  echo "$n topics; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf "%-34s %8s %8s %6s %8s %8s %6s %7s %7s\n" "" "ours s" "cpu s" "MiB" "$1 s" "cpu s" \
    "MiB" "wall" "cpu"
  printf "%-34s %8s %8s %6s %8s %8s %6s %7s %7s\n" "" "" "" "" "" "" "" "ratio" "ratio"
}
