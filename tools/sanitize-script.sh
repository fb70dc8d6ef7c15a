#!/usr/bin/env bash
# The script language under AddressSanitizer and UndefinedBehaviorSanitizer, and nothing else: a
# build folder of its own (build-asan-script/) holding only the language tests (test_script) and
# the compiler fuzzer with its seed replay, both run there. Any sanitizer report fails the run and
# is printed. Much quicker than tools/sanitize.sh, which builds and runs the whole suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-asan-script"
supp="$root/tools/sanitizer"
jobs=${JOBS:-3}
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFXN_SANITIZE=ON \
  -DFXN_TEST_TIMEOUT_SCALE="${FXN_TEST_TIMEOUT_SCALE:-3}" \
  > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$jobs" --target test_script script_compiler_fuzzer
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=${LEAKS:-0}:log_path=$logs/asan:log_exe_name=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan:log_exe_name=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
status=0
(cd "$build" && ctest -j"$jobs" --output-on-failure -R '^(test_script|script_compiler_fuzzer_replay)$' \
  < /dev/null) || status=$?
count=0
while IFS= read -r -d '' f; do
  echo "== $f"
  cat "$f"
  count=$((count + 1))
done < <(find "$logs" -type f -print0 | sort -z)
if [ "$count" -gt 0 ]; then
  echo "== Sanitizer reports: $count"
  status=1
fi
exit "$status"
