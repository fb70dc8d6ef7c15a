#!/usr/bin/env bash
# Peak memory and CPU time of the HTML and PDF builds of a project whose topics all show one
# large library picture, for fxn7 and a named peer program (another build of fxn7, for example
# one from before library pictures were deferred during builds; FXN7_PEER, its name in
# FXN7_PEER_NAME). Prints peak MiB and CPU seconds of each and the ratios of ours over the peer's.
# Usage: bench/library-pictures/run.sh [topics (default 24)] [picture side (default 2400)]
#        [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$root/bench/timing.sh" "$root/tools/deps/bench/library-pictures.txt" "${3:-}"
n=${1:-24}
side=${2:-2400}
[[ "$n" =~ ^[1-9][0-9]{0,3}$ ]] || { echo "topics: 1 to 9999" >&2; exit 2; }
[[ "$side" =~ ^[1-9][0-9]{1,4}$ ]] || { echo "picture side: 10 to 99999" >&2; exit 2; }
peer="${FXN7_PEER:-}"
peer_name="${FXN7_PEER_NAME:-peer}"
[ -z "$peer" ] || [ -x "$peer" ] || { echo "FXN7_PEER is not a program" >&2; exit 1; }

python3 "$here/make-picture.py" "$work/picture.png" "$side" $((side * 3 / 4))
rm -f "$work/pictures.fxn"
sed -e "s|@PROJECT@|$work/pictures.fxn|" -e "s|@N@|$n|" -e "s|@PICTURE@|$work/picture.png|" \
  "$here/make-project.pas" > "$work/make-project.pas"
"$fxn7" -silent script -file="$work/make-project.pas" > "$work/make-project.log"

programs=(ours)
[ -z "$peer" ] || programs+=(peer)
for who in "${programs[@]}"; do
  program=$fxn7
  [ "$who" = ours ] || program=$peer
  for kind in html pdf; do
    file=index.html
    [ "$kind" = html ] || file=pictures.pdf
    rm -rf "$work/$who-$kind"
    timed "$who-$kind" "$program" "$work/pictures.fxn" -silent build "-only=Pictures $kind" \
      "-output=Pictures $kind:$work/$who-$kind/$file"
    [ -s "$work/$who-$kind/$file" ] || { echo "$who $kind build wrote no $file" >&2; exit 1; }
  done
done

echo "$n topics showing one ${side}-pixel-wide picture ($(stat -c %s "$work/picture.png") bytes); load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-32s %9s %9s %9s\n" "build" "peak MiB" "CPU s" "wall s"
for who in "${programs[@]}"; do
  label=fxn7
  [ "$who" = ours ] || label=$peer_name
  for kind in html pdf; do
    printf "%-32s %9s %9s %9s\n" "$label $kind" "$(mib "$who-$kind")" "$(cpu "$who-$kind")" \
      "$(secs "$who-$kind")"
  done
done
if [ -n "$peer" ]; then
  for kind in html pdf; do
    awk -v o="$(mib ours-$kind)" -v p="$(mib peer-$kind)" -v oc="$(cpu ours-$kind)" \
      -v pc="$(cpu peer-$kind)" -v k="$kind" -v name="$peer_name" 'BEGIN {
      printf "%s: peak memory fxn7 over %s %.2f, CPU time %.2f\n", k, name,
        (p > 0 ? o / p : 0), (pc > 0 ? oc / pc : 0) }'
  done
fi
