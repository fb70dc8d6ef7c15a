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
printf "%-8s %9s\n" values seconds
for n in ${counts[@]}; do
  python3 "$here/make-settings.py" "$work/home/.config/folionix/registry.json" "$n"
  s=$(date +%s.%N)
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" \
    QT_QPA_PLATFORM=offscreen "$fxn7" -ss script "-execute=PrintLn(1);" </dev/null
  e=$(date +%s.%N)
  printf "%-8s %9.2f\n" "$n" "$(echo "$e - $s" | bc -l)"
done
