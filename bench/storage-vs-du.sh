#!/usr/bin/env bash
# Sizes a folder (default /usr) with the sizer's Google Benchmark and, in the same
# run and with a warm cache, with `du -s` and `gdu -n -p`, printing wall and CPU time
# (user + system of all threads) for each. Usage: bench/storage-vs-du.sh [folder] [build dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:-/usr}"
build="${2:-$here/build/${ZELKOR_BUILD_NAME:-main}}"
rounds="${ZELKOR_BENCH_ROUNDS:-5}"

# gdu is only needed here, so the script brings it itself.
if ! command -v gdu >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends gdu >/dev/null
fi
bench="$build/bench/bench_storage"
if [ ! -x "$bench" ]; then
  cmake --build "$build" --target bench_storage >/dev/null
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
    'BEGIN { printf "%-28s wall %8.3f s   cpu %8.3f s\n", l, w / n, c / n }'
}

echo "Sizing $target, warm cache, mean of $rounds runs, $(nproc) CPUs"
measure "du -s" du -s "$target"
measure "gdu -n -p" gdu -n -p "$target"
measure "bench_storage (parallel)" env ZELKOR_BENCH_SIZE_PATH="$target" "$bench" \
  --benchmark_filter='BM_MeasureTree/parallel:1' --benchmark_min_time=0
measure "bench_storage (one thread)" env ZELKOR_BENCH_SIZE_PATH="$target" "$bench" \
  --benchmark_filter='BM_MeasureTree/parallel:0' --benchmark_min_time=0
echo
echo "Google Benchmark, per sizing (real time; CPU of the whole process):"
ZELKOR_BENCH_SIZE_PATH="$target" "$bench" --benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true
echo
echo "du -s -l -B1 for comparison (counts folders too): $(du -s -l -B1 "$target" 2>/dev/null | cut -f1)"
