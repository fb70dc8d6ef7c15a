#!/usr/bin/env bash
# The main job: installs what is needed, builds, and runs the program headless: the bundled
# sample script through the script command (generators for sample project outputs come later).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh"
"$root/build/bin/fxn7" -silent script -file="$root/samples/scripts/welcome.pas"
