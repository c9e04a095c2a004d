#!/usr/bin/env bash
# Time to the space explorer's first full listing of a folder (default /usr) through the
# disk analyzer, beside `gdu -n -p` and `du -s` on the same folder in the same run, warm
# cache, mean wall and CPU time (user + system of all threads) over the rounds.
# Usage: bench/explorer-vs-gdu.sh [folder] [build dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-/usr}"
build="${2:-$here/build/${ZELKOR_BUILD_NAME:-main}}"
rounds="${ZELKOR_BENCH_ROUNDS:-5}"

if ! command -v gdu >/dev/null; then
  echo "gdu is missing: run scripts/deps" >&2
  exit 1
fi
bench="$build/bench/bench_explorer"
if [ ! -x "$bench" ]; then
  cmake --build "$build" --target bench_explorer >/dev/null
fi

# Warm the cache once so every tool reads the same in-memory metadata.
du -s "$target" >/dev/null 2>&1 || true

TIMEFORMAT='%R %U %S'
measure() {  # label, command...: prints the mean wall and CPU seconds over the rounds
  local label="$1"; shift
  local total_wall=0 total_cpu=0 line wall user sys
  for _ in $(seq "$rounds"); do
    line=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
    read -r wall user sys <<<"$line"
    total_wall=$(awk -v a="$total_wall" -v b="$wall" 'BEGIN { print a + b }')
    total_cpu=$(awk -v a="$total_cpu" -v u="$user" -v s="$sys" 'BEGIN { print a + u + s }')
  done
  awk -v l="$label" -v w="$total_wall" -v c="$total_cpu" -v n="$rounds" \
    'BEGIN { printf "%-30s wall %8.3f s   cpu %8.3f s\n", l, w / n, c / n }'
}

echo "First full listing of $target, warm cache, mean of $rounds runs, $(nproc) CPUs"
measure "du -s" du -s "$target"
measure "gdu -n -p" gdu -n -p "$target"
measure "explorer (bench_explorer)" env ZELKOR_BENCH_SIZE_PATH="$target" "$bench" --benchmark_min_time=0
echo
echo "Google Benchmark, per listing (real time; CPU of the whole process):"
ZELKOR_BENCH_SIZE_PATH="$target" "$bench" --benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true
