#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for SECONDS (default 30) on a copy of its seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true

"$root/scripts/install-deps.sh" clang-16 libclang-rt-16-dev
# clang 16 implements what libstdc++'s <expected> needs but does not announce it.
flags="-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L"
cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_CXX_FLAGS="$flags" \
  -DCONVERTER_BUILD_TESTS=OFF -DCONVERTER_BUILD_FUZZERS=ON >/dev/null
cmake --build "$root/build/fuzz"

targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=($(cd "$root/tests/fuzz/corpus" && ls))
fi
for target in "${targets[@]}"; do
  corpus=$(mktemp -d)
  cp "$root/tests/fuzz/corpus/$target/"* "$corpus"/
  echo "== $target: ${seconds} s"
  status=0
  "$root/build/fuzz/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    "$corpus" >"$corpus.log" 2>&1 || status=$?
  if ((status != 0)); then
    tail -n 40 "$corpus.log" >&2
    echo "$target failed (status $status)" >&2
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$corpus.log"
  rm -rf "$corpus" "$corpus.log"
done
