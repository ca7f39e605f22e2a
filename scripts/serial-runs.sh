#!/usr/bin/env bash
# Runs the serial-run differential test on any seed and number of cases:
# generated folders of exports, each run as a run that writes one summary after
# the other and as a run on a slow share that prepares summaries ahead, under
# the same fault keyed by a summary's name, compared whole. Prints, for each
# case that differs, what differs and the command that reruns it alone.
#
#   scripts/serial-runs.sh [--seed S] [--cases N] [--only CASE] [--latency-ms MS] [--workdir DIR]
#
# Defaults: seed 1, 24 cases, 3 ms a file operation, folders below /dev/shm.
# With CONVERTER_TEST_PROGRAM set, runs that build of the program instead
# (an earlier release, say) with this tree's test and preloads.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$root/build/test
cmake -S "$root" -B "$build" -G Ninja -DCONVERTER_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target serial_run_differential >/dev/null
exec "$build/tests/serial_run_differential" "$@" --gtest_brief=1
