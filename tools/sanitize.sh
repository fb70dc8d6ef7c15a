#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs
# the suite there (arguments go to ctest, e.g. -R name). Every process of the run, the test
# programs and the fxn7 runs they start, writes its reports to build-asan/sanitizer-logs/; the
# script prints them and fails when there is any. LEAKS=1 adds the leak checker.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan"
supp="$root/tools/sanitizer"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFXN_SANITIZE=ON
fi
cmake --build "$build" -j"${JOBS:-3}"
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
# The sanitized program loads and runs many times slower: child runs get longer limits.
export FXN_TEST_TIME_SCALE=${FXN_TEST_TIME_SCALE:-6}
export ASAN_OPTIONS="detect_leaks=${LEAKS:-0}:log_path=$logs/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
status=0
(cd "$build" && ctest -j"${JOBS:-3}" --output-on-failure "$@") || status=$?
count=0
while IFS= read -r -d '' f; do
  echo "== $f"
  cat "$f"
  count=$((count + 1))
done < <(find "$logs" -type f -print0 | sort -z)
if [ "$count" -gt 0 ]; then
  echo "Sanitizer reports: $count"
  status=1
fi
exit "$status"
