#!/usr/bin/env bash
# CTest starts every test program of the sanitizer build through this script (tools/sanitize.sh
# sets it as the tests' launcher): the reports of the program, and of every process it starts,
# go to a folder named after the program, so each report is found with its test.
set -euo pipefail
logs=${FXN_SANITIZER_LOGS:?set by tools/sanitize.sh}/$(basename "$1")
mkdir -p "$logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:log_path=$logs/asan"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:log_path=$logs/ubsan"
exec "$@"
