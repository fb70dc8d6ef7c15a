#!/usr/bin/env bash
# Runs one scenario (a Python file of this folder) against the real fxn7: a private HOME, a
# virtual X display of its own (xvfb-run), a session bus of its own (dbus-run-session) on which
# the scenario starts the accessibility bus, and Qt's accessibility always on.
# Usage: run.sh <scenario.py> [arguments]; FXN_BIN_DIR names the folder of fxn7, FXN_SCENARIO_OUT
# where screenshots and logs go. A missing tool fails the run with its name, never skips it.
# FXN_SCENARIO_WITHOUT_BUS=1 leaves the session bus out (the harness's own check that a scenario
# without a bus fails with that reason).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scenario=$1
shift

missing() {
  echo "SCENARIO FAILED: the scenario cannot start: $1 (installed by tools/install-deps.sh from tools/deps/scenarios.txt)"
  exit 1
}
for tool in xvfb-run dbus-run-session dbus-send xdotool xwd xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || missing "$tool is missing"
done
# pyatspi is a Debian package: the system's python3 has it even where another python3 comes first.
python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null 2>&1 && "$candidate" -c "import pyatspi" 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || missing "no python3 with pyatspi (python3-pyatspi)"

home=$(mktemp -d "${TMPDIR:-/tmp}/fxn-scenario.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/Documents" "$home/run"
chmod 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DOCUMENTS_DIR=$home/Documents \
  XDG_RUNTIME_DIR=$home/run XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export FXN_SCENARIO_OUT=${FXN_SCENARIO_OUT:-$PWD/$(basename "$scenario" .py)}
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS DISPLAY
mkdir -p "$FXN_SCENARIO_OUT"
bus=(dbus-run-session --)
[ "${FXN_SCENARIO_WITHOUT_BUS:-}" = 1 ] && bus=()
# A scenario names another screen size in a line "# screen: WIDTHxHEIGHT".
screen=$(sed -n 's/^# screen: *\([0-9][0-9]*x[0-9][0-9]*\) *$/\1/p' "$here/$scenario" | head -n 1)
xvfb-run -a -s "-screen 0 ${screen:-1600x1000}x24 -nolisten tcp" \
  "${bus[@]}" "$python" "$here/$scenario" "$@"
