#!/usr/bin/env bash
# Builds everything and runs every test: the test suite in a release build, again
# with AddressSanitizer and UndefinedBehaviorSanitizer and with ThreadSanitizer,
# and each fuzz target for FUZZ_SECONDS (default 30).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"

passed=0
skipped=0
run_suite() {  # build folder, extra CMake arguments...
  local build=$1
  shift
  cmake -S "$root" -B "$root/build/$build" -G Ninja -DCONVERTER_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$root/build/$build"
  ctest --test-dir "$root/build/$build" --output-on-failure | tee "$root/build/$build/ctest.log"
  passed=$((passed + $(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$root/build/$build/ctest.log")))
  skipped=$((skipped + $(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*[*]{3}Skipped ' "$root/build/$build/ctest.log" || true)))
}

echo "== release build, with benchmarks"
run_suite test -DCMAKE_BUILD_TYPE=Release -DCONVERTER_BUILD_BENCHMARKS=ON
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVERTER_SANITIZE=address,undefined
echo "== ThreadSanitizer"
run_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVERTER_SANITIZE=thread
echo "== fuzz targets"
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
passed=$((passed + $(ls "$root/tests/fuzz/corpus" | wc -l)))
echo
echo "Suites and fuzz targets together:"
echo "total: $passed passed, 0 failed, $skipped skipped"
