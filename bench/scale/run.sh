#!/usr/bin/env bash
# The costs of large projects, timed with GNU time. Two series, each size against the one before
# (the ratio column; linear costs give about 10):
#  - one-line topics made through the script API (make-lean.pas: bulk creation, then each
#    topic's help id and a line of content) at 1,000, 10,000 and 100,000 topics;
#  - the benchmark project of bench/build/make-project.sh (about 500 words, a list, a table and
#    two links a topic) at 1,000 and 10,000 topics.
# For each: making and saving (wall and CPU seconds, peak MiB), the file's size, the open (the fastest of
# three, measured inside the program), the HTML site build, and for the benchmark project the PDF
# and Word builds (wall and CPU seconds, peak MiB).
# Usage: bench/scale/run.sh [folder to keep the files in]
# SIZES and FULL_SIZES give other sizes (e.g. SIZES="1000 10000" FULL_SIZES=1000); set empty, a
# series is skipped (FULL_SIZES= runs the one-line topics alone).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/timing.sh" "$root/tools/deps/bench/scale.txt" "${1:-}"
read -r -a sizes <<< "${SIZES-1000 10000 100000}"
read -r -a full <<< "${FULL_SIZES-1000 10000}"
figures="$work/figures"
: > "$figures"
html="Build HTML documentation"

# note <series> <row> <size> <value>: one figure for the table.
note() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >> "$figures"; }
# times <series> <step> <timed run> <size>: the run's wall and CPU seconds and peak memory.
times() {
  note "$1" "$2 s" "$4" "$(secs "$3")"
  note "$1" "$2 cpu s" "$4" "$(cpu "$3")"
  note "$1" "$2 MiB" "$4" "$(mib "$3")"
}
# A script of this folder with its place-holders filled, in the work folder.
script() {
  sed -e "s|@PROJECT@|$2|" -e "s|@N@|${3:-}|" -e "s|@OUT@|${4:-}|" "$here/$1" > "$work/$1"
  echo "$work/$1"
}
# The fastest of three opens of a project, in seconds.
open_secs() {
  local s k best=""
  s=$(script open.pas "$1")
  for k in 1 2 3; do
    local t
    t=$("$fxn7" -silent script -file="$s" | sed -n 's/^seconds \([0-9.e-]*\).*/\1/p')
    t=$(printf '%.3f' "$t")
    best=$(printf '%s\n%s\n' "$t" "${best:-$t}" | sort -g | head -1)
  done
  echo "$best"
}
# The builds and figures of a made project: series, size, project, its folder, build names.
measure() {
  local series=$1 n=$2 p=$3 dir=$4; shift 4
  note "$series" "file MB" "$n" "$(awk -v b="$(stat -c %s "$p")" 'BEGIN { printf "%.1f", b / 1e6 }')"
  note "$series" "open s" "$n" "$(open_secs "$p")"
  rm -rf "$dir/html"
  timed "$series-site-$n" "$fxn7" "$p" -silent build "-only=$html" \
    "-output=$html:$dir/html/index.html"
  times "$series" site "$series-site-$n" "$n"
  for b in "$@"; do
    timed "$series-$b-$n" "$fxn7" "$p" -silent build "-only=$b"
    times "$series" "$b" "$series-$b-$n" "$n"
  done
}

for n in "${sizes[@]}"; do
  dir="$work/lean$n"
  rm -rf "$dir" && mkdir -p "$dir"
  timed "lean-make-$n" "$fxn7" -silent script -file="$(script make-lean.pas "$dir/scale.fxn" "$n")"
  times lean make+save "lean-make-$n" "$n"
  measure lean "$n" "$dir/scale.fxn" "$dir"
done

# make-project.sh runs the program named by FXN7: a wrapper times it alone (not the sources).
wrapper="$work/timed-fxn7"
printf '#!/bin/sh\nexec /usr/bin/time -f "%%e %%M %%U %%S" -o "$TIMED_TO" "%s" "$@"\n' "$fxn7" > "$wrapper"
chmod +x "$wrapper"
for n in "${full[@]}"; do
  dir="$work/full$n"
  TIMED_TO="$work/full-make-$n.time" FXN7="$wrapper" \
    bash "$root/bench/build/make-project.sh" "$dir/bench.fxn" "$n" > /dev/null
  times full make+save "full-make-$n" "$n"
  "$fxn7" -silent "$dir/bench.fxn" script -file="$(script add-builds.pas "" "" "$dir/out")" \
    > /dev/null
  measure full "$n" "$dir/bench.fxn" "$dir" PDF Word
done

# One row per figure: the value at each size and its ratio over the size before.
awk -F'\t' '
  !(($1 SUBSEP $2) in seen) { seen[$1 SUBSEP $2] = 1; order[++rows] = $1 SUBSEP $2 }
  !(($1 SUBSEP $3) in known) { known[$1 SUBSEP $3] = 1; sizes[$1] = sizes[$1] " " $3 }
  { value[$1 SUBSEP $2 SUBSEP $3] = $4 }
  END {
    for (r = 1; r <= rows; r++) {
      split(order[r], k, SUBSEP)
      n = split(sizes[k[1]], s, " ")
      if (k[1] != last) {
        printf "\n%s\n", (k[1] == "lean" ? "one-line topics (bench/scale/make-lean.pas)" \
                                          : "benchmark topics (bench/build/make-project.sh)")
        printf "%-18s", "topics"
        for (i = 1; i <= n; i++) printf " %10s %7s", s[i], (i > 1 ? "ratio" : "")
        printf "\n"
        last = k[1]
      }
      printf "%-18s", k[2]
      for (i = 1; i <= n; i++) {
        v = value[k[1] SUBSEP k[2] SUBSEP s[i]]
        printf " %10s", v
        p = i > 1 ? value[k[1] SUBSEP k[2] SUBSEP s[i - 1]] : 0
        if (i == 1) printf " %7s", ""
        else if (p + 0 > 0) printf " %7.2f", v / p
        else printf " %7s", "-"
      }
      printf "\n"
    }
  }' "$figures"
