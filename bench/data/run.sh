#!/usr/bin/env bash
# Times the data access on generated projects of 1,000 and 10,000 topics (five levels, keywords,
# 500 library items, tags, statuses, a build taking a tag and the statuses) and sqlite3 reading
# the same tables of the saved file (the tree in document order through a recursive query).
# Prints a table: each step at both sizes, the ratio of the two sizes, and for the reads the
# sqlite3 time and our time over it.
# Usage: bench/data/run.sh [folder to keep the projects in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bash "$root/tools/install-deps.sh"
build="$root/build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j3 --target bench_data fxn7lsvr >/dev/null
out=${1:-$(mktemp -d)}
bin="$build/bin/bench_data"
export QT_QPA_PLATFORM=offscreen FXN_BIN_DIR="$build/bin"
for n in 1000 10000; do
  mkdir -p "$out/$n"
  "$bin" "$n" "$out/$n" >"$out/$n/ours.txt"
  # sqlite3: every table read (as the open does), then the tree in document order.
  tree="WITH RECURSIVE t(id, path) AS (SELECT idtopics, printf('%08d', \"order\") FROM topics
        WHERE idparent = '923BBCA384CB4BD1B935C8C7AA8AB7CC' UNION ALL SELECT c.idtopics,
        t.path || '/' || printf('%08d', c.\"order\") FROM topics c JOIN t ON c.idparent = t.id)
        SELECT count(*) FROM (SELECT id FROM t ORDER BY path);"
  tables=$(sqlite3 "$out/$n/bench.fxn" "SELECT name FROM sqlite_master WHERE type='table';")
  all=""
  for t in $tables; do all="$all SELECT count(*) FROM (SELECT * FROM \"$t\");"; done
  s_open=$( { /usr/bin/time -f "%e" sqlite3 "$out/$n/bench.fxn" "$all" >/dev/null; } 2>&1 )
  s_tree=$( { /usr/bin/time -f "%e" sqlite3 "$out/$n/bench.fxn" "$tree" >/dev/null; } 2>&1 )
  echo "open_project $s_open" >"$out/$n/sqlite.txt"
  echo "get_topic_list $s_tree" >>"$out/$n/sqlite.txt"
  echo "get_topic_list_generated $s_tree" >>"$out/$n/sqlite.txt"
done
awk '
  FNR == 1 { file++ }
  file == 1 { a[$1] = $2; order[++count] = $1 }
  file == 2 { b[$1] = $2 }
  file == 3 { s[$1] = $2 }
  END {
    printf "%-26s %10s %10s %8s %10s %8s\n", "step", "1,000", "10,000", "x10", "sqlite3", "ours/sq"
    for (i = 1; i <= count; i++) {
      k = order[i]
      line = sprintf("%-26s %10.4f %10.4f %8.1f", k, a[k], b[k], (a[k] > 0 ? b[k] / a[k] : 0))
      if (k in s) line = line sprintf(" %10.3f %8.2f", s[k], (s[k] > 0 ? b[k] / s[k] : 0))
      print line
    }
  }' "$out/1000/ours.txt" "$out/10000/ours.txt" "$out/10000/sqlite.txt"
