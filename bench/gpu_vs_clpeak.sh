#!/usr/bin/env bash
# The GPU benchmark's matrix multiply rate beside clpeak's single-precision peak
# on the same OpenCL device, in the same run.
# Usage: bench/gpu_vs_clpeak.sh [build folder]
set -euo pipefail
build="${1:-build/${ZELKOR_BUILD_NAME:-default}}"
prog="$build/bench/bench_gpu"
[ -x "$prog" ] || { echo "missing $prog: build the bench_gpu target first" >&2; exit 1; }
[ -x /usr/bin/clpeak ] || { echo "missing /usr/bin/clpeak: run scripts/deps" >&2; exit 1; }
export POCL_CACHE_DIR="${POCL_CACHE_DIR:-${TMPDIR:-/tmp}/zelkor-bench-pocl-cache}"
mkdir -p "$POCL_CACHE_DIR"

ours="$("$prog" --benchmark_filter='GPU Matrix Multiply' --benchmark_format=csv 2>/dev/null |
  awk -F, '/Matrix/ { v = $NF } END { print v }')"
# clpeak prints one line per vector width; its peak is the best of them.
peak="$(/usr/bin/clpeak --compute-sp 2>/dev/null | awk '/float[0-9]* *:/ { if ($3 + 0 > m) m = $3 + 0 } END { print m }')"
printf '%-32s %10s GFLOPS\n' "GPU Matrix Multiply (ours)" "$ours" "clpeak single-precision peak" "$peak"
awk -v a="$ours" -v b="$peak" 'BEGIN { if (b > 0) printf "ratio ours / peak: %.2f\n", a / b }'
