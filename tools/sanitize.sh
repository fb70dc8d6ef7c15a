#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs
# the whole suite there (arguments go to ctest, e.g. -R name). Every process of the run, the test
# programs and the fxn7 runs they start, writes its reports to build-asan/sanitizer-logs/<test
# program>/; the script prints them, ends with a summary of one line per report (also kept in
# build-asan/sanitizer-logs/summary.txt) and fails when there is any. LEAKS=1 adds the leak
# checker. It needs no terminal and no answer: `tools/sanitize.sh > sweep.log 2>&1 &` runs the
# whole sweep unattended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
supp="$root/tools/sanitizer"
jobs=${JOBS:-3}
mkdir -p "$build"
# CTest starts each test program through run-test.sh, which gives it a report folder of its own.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFXN_SANITIZE=ON \
  -DFXN_TEST_TIMEOUT_SCALE="${FXN_TEST_TIMEOUT_SCALE:-3}" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$supp/run-test.sh" > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$jobs"
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs/other"
export FXN_SANITIZER_LOGS="$logs"
# The sanitized program loads and runs many times slower: the child runs of the tests get longer
# limits (FXN_TEST_TIME_SCALE), and so do the tests themselves (FXN_TEST_TIMEOUT_SCALE above).
export FXN_TEST_TIME_SCALE=${FXN_TEST_TIME_SCALE:-6}
# Reports of processes started outside run-test.sh (the tests run under xvfb-run) land in other/.
# With leaks, stacks are unwound the slow way: the suppressions name frames inside libraries built
# without frame pointers.
export ASAN_OPTIONS="detect_leaks=${LEAKS:-0}:fast_unwind_on_malloc=$([ "${LEAKS:-0}" = 1 ] && echo 0 || echo 1):log_path=$logs/other/asan:log_exe_name=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/other/ubsan:log_exe_name=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
status=0
(cd "$build" && ctest -j"$jobs" --output-on-failure "$@" < /dev/null) || status=$?
count=0
summary="$logs/summary.txt"
: > "$summary"
while IFS= read -r -d '' f; do
  echo "== $f"
  cat "$f"
  # The report's first line that names the finding, after the folder (the test program).
  what=$(grep -m1 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$f" || head -n1 "$f")
  echo "$(basename "$(dirname "$f")"): ${what#"${what%%[![:space:]]*}"}" >> "$summary"
  count=$((count + 1))
done < <(find "$logs" -type f -name '*san*' -print0 | sort -z)
if [ "$count" -gt 0 ]; then
  echo "== Sanitizer reports: $count"
  sort "$summary" | uniq -c
  status=1
fi
exit "$status"
