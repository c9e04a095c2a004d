#!/usr/bin/env bash
# The GPU benchmark's matrix multiply beside CLBlast's SGEMM of the same size and
# count on the same OpenCL device (the fair peer: a tuned matrix product), in
# interleaved rounds with the minimum and median of each; clpeak's single-precision
# peak is printed for scale only (a peak FMA rate is no matrix product).
# Usage: bench/gpu_vs_clpeak.sh [build folder]
set -euo pipefail
build="${1:-build/${ZELKOR_BUILD_NAME:-default}}"
prog="$build/bench/bench_gpu"
[ -x "$prog" ] || { echo "missing $prog: build the bench_gpu target first" >&2; exit 1; }
export POCL_CACHE_DIR="${POCL_CACHE_DIR:-${TMPDIR:-/tmp}/zelkor-bench-pocl-cache}"
mkdir -p "$POCL_CACHE_DIR"

"$prog" --benchmark_filter='GPU Matrix Multiply vs CLBlast' --benchmark_counters_tabular=true
if [ -x /usr/bin/clpeak ]; then
  # clpeak prints one line per vector width; its peak is the best of them.
  peak="$(/usr/bin/clpeak --compute-sp 2>/dev/null | awk '/float[0-9]* *:/ { if ($3 + 0 > m) m = $3 + 0 } END { print m }')"
  printf 'clpeak single-precision peak (scale only): %s GFLOPS\n' "$peak"
fi
