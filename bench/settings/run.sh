#!/usr/bin/env bash
# Times a headless run of fxn7 that loads (and saves back) a settings file of many values.
# Usage: bench/settings/run.sh [fxn7] [values...]   (default: build/bin/fxn7, 20000 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fxn7=${1:-$root/build/bin/fxn7}
shift || true
counts=("${@:-20000 100000}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.config/folionix" "$work/run"
chmod 700 "$work/run"
run() {  # values, key below the settings key
  python3 "$here/make-settings.py" "$work/home/.config/folionix/registry.json" "$1" "$2"
  local s e
  s=$(date +%s.%N)
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" \
    QT_QPA_PLATFORM=offscreen "$fxn7" -ss script "-execute=PrintLn(1);" </dev/null
  e=$(date +%s.%N)
  printf "%-8s %-16s %9.2f\n" "$1" "$2" "$(echo "$e - $s" | bc -l)"
}
printf "%-8s %-16s %9s\n" values key seconds
for n in ${counts[@]}; do run "$n" Settings/Bench; done
# Keys the settings model rewrites whole at exit (a shortcut table, a recent list).
last=${counts[@]: -1}
for k in Shortcuts RecentPlaces; do run "${last##* }" "$k"; done
