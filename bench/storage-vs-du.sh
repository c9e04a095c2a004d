#!/usr/bin/env bash
# Sizes a folder (default /usr) with the sizer's Google Benchmark and, in the same
# run and with a warm cache, with `du -s` and `gdu -n -p`, printing wall and CPU time
# (user + system of all threads) for each. Usage: bench/storage-vs-du.sh [folder] [build dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-/usr}"
build="${2:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
source "$here/bench/lib-proc-cost.sh"
rounds="$bench_rounds"

bench="$(bench_built "$build" bench/bench_storage bench_storage)"

echo "Sizing $target, warm cache, mean of $rounds runs, $(nproc) CPUs"
bench_du_and_gdu 28 "$target"
bench_measure 28 "bench_storage (parallel)" env ZELKOR_BENCH_SIZE_PATH="$target" "$bench" \
  --benchmark_filter='BM_MeasureTree/parallel:1' --benchmark_min_time=0
bench_measure 28 "bench_storage (one thread)" env ZELKOR_BENCH_SIZE_PATH="$target" "$bench" \
  --benchmark_filter='BM_MeasureTree/parallel:0' --benchmark_min_time=0
echo
echo "Google Benchmark, per sizing (real time; CPU of the whole process):"
ZELKOR_BENCH_SIZE_PATH="$target" "$bench" --benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true
echo
echo "du -s -l -B1 for comparison (counts folders too): $(du -s -l -B1 "$target" 2>/dev/null | cut -f1)"
