#!/usr/bin/env bash
# Builds everything and runs every test: the test suite in a release build, again
# with AddressSanitizer and UndefinedBehaviorSanitizer and with ThreadSanitizer,
# the Windows build's unit tests under Wine, a release signed with a throw-away
# certificate and the end-to-end tests against its .exe under Wine, its .msi
# installed, upgraded and uninstalled under Wine, a check that the Windows release
# (.exe, zip and .msi) is reproducible, and each fuzz target for FUZZ_SECONDS (default 30).
# Every target is also built with clang's thread-safety analysis, its warnings errors.
#
#   scripts/test.sh          everything, as CI runs it
#   scripts/test.sh --quick  the release build and its tests alone, in a few minutes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=false
case ${1:-} in
  --quick) quick=true ;;
  "") ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
jobs=$(nproc)

"$root/scripts/install-deps.sh"

passed=0
skipped=0
count() {  # ctest log
  passed=$((passed + $(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$1")))
  skipped=$((skipped + $(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*[*]{3}Skipped ' "$1" || true)))
}
run_suite() {  # build folder, extra CMake arguments...
  local build=$1
  shift
  cmake -S "$root" -B "$root/build/$build" -G Ninja -DCONVERTER_BUILD_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "$root/build/$build"
  local status=0
  ctest --test-dir "$root/build/$build" -j"$jobs" --output-on-failure | tee "$root/build/$build/ctest.log" || status=$?
  count "$root/build/$build/ctest.log"
  $quick || ((status == 0)) || exit "$status"
}

if $quick; then
  echo "== release build"
  run_suite test -DCMAKE_BUILD_TYPE=Release
  failed=$(grep -oE '[0-9]+ tests failed' "$root/build/test/ctest.log" | grep -oE '^[0-9]+' || echo 0)
  echo
  echo "total: $passed passed, $failed failed, $skipped skipped"
  exit $((failed > 0))
fi

echo "== release build, with benchmarks"
run_suite test -DCMAKE_BUILD_TYPE=Release -DCONVERTER_BUILD_BENCHMARKS=ON
echo "== every target with clang's thread-safety analysis: the program, the tests, the benchmarks"
"$root/scripts/install-deps.sh" clang-16
# clang 16 implements what libstdc++'s <expected> needs but does not announce it.
cmake -S "$root" -B "$root/build/thread-safety" -G Ninja -DCMAKE_CXX_COMPILER=clang++-16 -DCONVERTER_BUILD_TESTS=ON \
  -DCONVERTER_BUILD_BENCHMARKS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L -Wthread-safety -Werror=thread-safety" \
  >/dev/null
cmake --build "$root/build/thread-safety"
passed=$((passed + 1))
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
run_suite asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVERTER_SANITIZE=address,undefined
echo "== ThreadSanitizer"
run_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONVERTER_SANITIZE=thread
echo "== Windows build, and a release signed with a throw-away certificate"
"$root/scripts/build-windows.sh"
signed=$(mktemp -d)
trap 'rm -rf "$signed"' EXIT
"$root/scripts/check-signing.sh" "$signed"
passed=$((passed + 1))
echo "== under Wine: the Windows build's unit tests, and the end-to-end tests against the signed .exe"
"$root/scripts/test-windows.sh" "$signed/dist/vanto_converter_css_egecko.exe"
count "$root/build/windows/program/ctest.log"
count "$root/build/test/ctest-windows.log"

echo "== the signed release's .msi under Wine, in a prefix of its own: install, upgrade, uninstall"
"$root/scripts/check-msi.sh" "$signed/dist"
passed=$((passed + 1))

echo "== the Windows release: packed, and packed again from a clone in another folder to the same bytes"
"$root/scripts/package-windows.sh"
"$root/scripts/check-reproducible.sh"
passed=$((passed + 1))

echo "== fuzz targets"
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
passed=$((passed + $(ls "$root/tests/fuzz/corpus" | wc -l)))
echo
echo "Suites and fuzz targets together:"
echo "total: $passed passed, 0 failed, $skipped skipped"
