#!/usr/bin/env bash
# Time to the space explorer's first full listing of a folder (default /usr) through the
# disk analyzer, beside `gdu -n -p` and `du -s` on the same folder in the same run, warm
# cache, mean wall and CPU time (user + system of all threads) over the rounds.
# Usage: bench/explorer-vs-gdu.sh [folder] [build dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-/usr}"
build="${2:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
source "$here/bench/lib-proc-cost.sh"
rounds="$bench_rounds"

bench="$(bench_built "$build" bench/bench_explorer bench_explorer)"

echo "First full listing of $target, warm cache, mean of $rounds runs, $(nproc) CPUs"
bench_du_and_gdu 30 "$target"
bench_measure 30 "explorer (bench_explorer)" env ZELKOR_BENCH_SIZE_PATH="$target" "$bench" --benchmark_min_time=0
echo
echo "Google Benchmark, per listing (real time; CPU of the whole process):"
ZELKOR_BENCH_SIZE_PATH="$target" "$bench" --benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true
