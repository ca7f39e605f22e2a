#!/usr/bin/env bash
# Times the converter against two floors on generated corpora: the copy baseline
# (reads and holds every accepted file, then writes, as the converter must) and
# the streaming floor (holds nothing: reads each file with one buffer and appends
# its lines to the summaries' .tmp files), in rounds that time all three side by side.
#
#   bench/run.sh [--root DIR] [--runs N] [--cores LIST] [--against PROGRAM] CORPUS...
#
# CORPUS is 100mb, 250mb, 500mb, month (a small office's month: 20 clients × 6
# periods, a Lohn export of 300 lines and a Fehlzeiten export of 60 each, 240 files
# in nested folders, 7 MB), small (100,000 small files) or tiny (48,000 files of
# one line each). DIR (default /dev/shm) holds the corpora; use a folder on disk
# to include the disk's cost. LIST pins every run to those cores (taskset), as
# "0-3". PROGRAM, another build of the program (an earlier release's), is timed in
# the same rounds, before the program in one round and after it in the next.
# Prints, per corpus, the median wall times, input MB/s and peak RSS of each, and
# the program's ratio to each floor (and to PROGRAM).
set -euo pipefail
root_dir=/dev/shm
runs=5
cores=
against=
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --root) root_dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --against) against=$(realpath "$2"); shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/install-deps.sh"
build=$repo/build/bench
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCONVERTER_BUILD_TESTS=OFF \
  -DCONVERTER_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" >/dev/null
program=$build/vanto_converter_css_egecko
baseline=$build/bench/copy_baseline
floor=$build/bench/stream_floor

corpus_args() {  # clients months employees clients-per-Lohn-file [layout absences]
  case $1 in
    month) echo "20 6 300 1 months 60" ;;
    100mb) echo "200 12 280 10" ;;
    250mb) echo "200 30 280 10" ;;
    500mb) echo "200 60 280 10" ;;
    small) echo "4167 12 3 1" ;;
    tiny) echo "2000 12 1 1" ;;
    *) echo "unknown corpus $1" >&2; exit 2 ;;
  esac
}

clean_outputs() { find "$1" -maxdepth 1 \( -name '*Zusammenfassung*' -o -name log.txt \) -delete; }

pin=()
[[ -z $cores ]] || pin=(taskset -c "$cores")

# Runs a command in a folder; prints "seconds max_rss_kb" (the seconds to the
# microsecond: time's own are hundredths).
timed() {
  local dir=$1; shift
  local start rss
  start=$EPOCHREALTIME
  rss=$(cd "$dir" && /usr/bin/time -f '%M' "${pin[@]}" "$@" 2>&1 >/dev/null | tail -n 1)
  echo "$(echo "$EPOCHREALTIME - $start" | bc) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

for name in "$@"; do
  dir=$root_dir/converter-bench-$name
  manifest=$root_dir/converter-bench-$name.manifest
  if [[ ! -f $manifest ]]; then
    rm -rf "$dir"
    "$build/bench/make_corpus" "$dir" "$manifest" $(corpus_args "$name") >/dev/null
  fi
  input_mb=$(du -sm --apparent-size "$dir" | cut -f1)
  accepted_mb=$(cut -f2 "$manifest" | (cd "$dir" && xargs stat -c %s) | awk '{s += $1} END {printf "%.1f", s / 1048576}')

  # Warm-up, and the check that both write the same summaries.
  clean_outputs "$dir"
  (cd "$dir" && "$baseline" "$manifest")
  expected=$(mktemp -d)
  find "$dir" -maxdepth 1 -name '*Zusammenfassung*' -exec mv -t "$expected" {} +
  (cd "$dir" && "$program" >/dev/null)
  got=$(mktemp -d)
  find "$dir" -maxdepth 1 -name '*Zusammenfassung*' -exec mv -t "$got" {} +
  clean_outputs "$dir"
  (cd "$dir" && "$floor" "$manifest")
  streamed=$(mktemp -d)
  find "$dir" -maxdepth 1 -name '*Zusammenfassung*' -exec mv -t "$streamed" {} +
  clean_outputs "$dir"
  if ! diff -rq "$expected" "$got" >/dev/null || ! diff -rq "$expected" "$streamed" >/dev/null; then
    echo "$name: summaries differ between program, baseline and streaming floor" >&2
    exit 1
  fi
  rm -rf "$streamed"
  summaries=$(find "$got" -type f | wc -l)
  rm -rf "$expected" "$got"

  prog_times=() base_times=() floor_times=() against_times=() prog_rss=0 base_rss=0 floor_rss=0
  time_against() {
    [[ -n $against ]] || return 0
    read -r t m < <(timed "$dir" "$against")
    against_times+=("$t")
    clean_outputs "$dir"
  }
  for ((i = 0; i < runs; i++)); do
    ((i % 2)) || time_against
    read -r t m < <(timed "$dir" "$program")
    prog_times+=("$t"); ((m > prog_rss)) && prog_rss=$m
    clean_outputs "$dir"
    ((i % 2 == 0)) || time_against
    read -r t m < <(timed "$dir" "$baseline" "$manifest")
    base_times+=("$t"); ((m > base_rss)) && base_rss=$m
    clean_outputs "$dir"
    read -r t m < <(timed "$dir" "$floor" "$manifest")
    floor_times+=("$t"); ((m > floor_rss)) && floor_rss=$m
    clean_outputs "$dir"
  done
  prog=$(printf '%s\n' "${prog_times[@]}" | median)
  base=$(printf '%s\n' "${base_times[@]}" | median)
  flo=$(printf '%s\n' "${floor_times[@]}" | median)
  awk -v n="$name" -v p="$prog" -v b="$base" -v f="$flo" -v mb="$input_mb" -v acc="$accepted_mb" \
      -v pr="$prog_rss" -v br="$base_rss" -v fr="$floor_rss" -v s="$summaries" -v runs="$runs" 'BEGIN {
    printf "%s: %d MB input (%s MB accepted), %d summaries, median of %d rounds\n", n, mb, acc, s, runs
    printf "  program         %6.3f s  %7.1f MB/s  peak RSS %6.1f MB\n", p, (p > 0 ? mb / p : 0), pr / 1024
    printf "  copy baseline   %6.3f s  %7.1f MB/s  peak RSS %6.1f MB\n", b, (b > 0 ? mb / b : 0), br / 1024
    printf "  streaming floor %6.3f s  %7.1f MB/s  peak RSS %6.1f MB\n", f, (f > 0 ? mb / f : 0), fr / 1024
    printf "  ratio program/baseline %.2f, program/streaming floor %.2f\n", (b > 0 ? p / b : 0), (f > 0 ? p / f : 0)
  }'
  if [[ -n $against ]]; then
    other=$(printf '%s\n' "${against_times[@]}" | median)
    awk -v p="$prog" -v o="$other" 'BEGIN {
      printf "  against         %6.3f s  ratio program/against %.3f\n", o, (o > 0 ? p / o : 0) }'
  fi
done
