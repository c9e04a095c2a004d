#!/usr/bin/env bash
# Each CPU benchmark workload's single-thread throughput beside the standard
# tool doing the same operation, where one exists, and the ratio of the two
# (goal: 0.8 or more). Usage: bench/cpu_workloads_vs_tools.sh [build folder]
set -euo pipefail
build="${1:-build/${ZELKOR_BUILD_NAME:-default}}"
prog="$build/bench/bench_cpu_workloads"
[ -x "$prog" ] || { echo "missing $prog: build the bench_cpu_workloads target first" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
row() { printf '%-26s %14s %-10s %14s  %-34s %s\n' "$@"; }

"$prog" > "$tmp/ours.tsv"
ours() { awk -F'\t' -v n="$1" '$1 == n { print $2 }' "$tmp/ours.tsv"; }

row "workload" "ours" "unit" "tool" "tool" "ratio"

# SHA-256: OpenSSL's own speed test on 4 MiB blocks, the workload's buffer size.
sha="$(/usr/bin/openssl speed -evp sha256 -bytes 4194304 -seconds 3 2>/dev/null | awk '/^sha256/ { v = $NF } END { sub(/k$/, "", v); print v * 1000 / 1048576 }')"
row "Hash" "$(ours Hash)" "MiB/s" "$sha" "openssl speed -evp sha256" "$(ratio "$(ours Hash)" "$sha")"

# DEFLATE level 5: gzip on the workload's own 16 MiB input, compressed and
# decompressed once each (the workload counts 16 MiB each way per cycle).
"$prog" --compression-input "$tmp/input.bin"
best=0
for _ in 1 2 3; do
  t0="$(now)"; /usr/bin/gzip -5 -c "$tmp/input.bin" > "$tmp/input.gz"
  t1="$(now)"; /usr/bin/gzip -dc "$tmp/input.gz" > /dev/null
  t2="$(now)"
  rate="$(awk -v a="$t0" -v c="$t2" 'BEGIN { printf "%.4f", 32 / (c - a) }')"
  best="$(awk -v a="$best" -v b="$rate" 'BEGIN { print (b > a ? b : a) }')"
done
row "File Compression" "$(ours "File Compression")" "MiB/s" "$best" "gzip -5 / gzip -d (same bytes)" "$(ratio "$(ours "File Compression")" "$best")"

# Matrix products: the perceptron's four single-precision products alone.
bare="$("$prog" --bare-sgemm | cut -f2)"
row "MLP Inference" "$(ours "MLP Inference")" "M-inf/s" "$bare" "bare OpenBLAS sgemm, 1 thread" "$(ratio "$(ours "MLP Inference")" "$bare")"

# H.264 at the fastest preset, one thread, the same frame size and count.
if [ -x /usr/bin/ffmpeg ]; then
  t0="$(now)"
  /usr/bin/ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 200 -pix_fmt yuv420p \
    -c:v libx264 -preset ultrafast -bf 0 -threads 1 -f null - 
  t1="$(now)"
  fps="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", 200 / (b - a) }')"
  row "Video Encoding" "$(ours "Video Encoding")" "fps" "$fps" "ffmpeg libx264 ultrafast, 1 thread" "$(ratio "$(ours "Video Encoding")" "$fps")"
else
  row "Video Encoding" "$(ours "Video Encoding")" "fps" "-" "ffmpeg not installed" "-"
fi

# Workloads without a standard tool for the same operation.
while IFS=$'\t' read -r name rate unit; do
  case "$name" in Hash|"File Compression"|"MLP Inference"|"Video Encoding") continue ;; esac
  row "$name" "$rate" "$unit" "-" "" "-"
done < "$tmp/ours.tsv"
