#!/usr/bin/env bash
# Each CPU benchmark workload's single-thread throughput beside the standard tool
# doing the same operation on the same data, in interleaved rounds (ours, then the
# tool, ROUNDS times), so that a change in the machine's load reaches both sides.
# Prints the minimum and the median of each side and the ratio of the medians
# (goal: 0.8 or more; the photo filter 0.5 or more).
# Usage: bench/cpu_workloads_vs_tools.sh [build folder]   (ROUNDS=5 by default)
set -euo pipefail
build="${1:-build/${ZELKOR_BUILD_NAME:-default}}"
prog="$build/bench/bench_cpu_workloads"
rounds="${ROUNDS:-5}"
[ -x "$prog" ] || { echo "missing $prog: build the bench_cpu_workloads target first" >&2; exit 1; }
# ffmpeg (the video peer) is needed only here, so the script brings it itself.
source "$(dirname "${BASH_SOURCE[0]}")/lib-proc-cost.sh"
bench_need ffmpeg ffmpeg || true
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
# min and median of the numbers in a file, one per line: "min median"
stats() { sort -g "$1" | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f %.2f\n", v[1], m }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
row() { printf '%-18s %-9s %9s %9s  %9s %9s  %-44s %s\n' "$@"; }
ours() { "$prog" --once "$1" | cut -f2; }
# compare NAME UNIT TOOL-TEXT TOOL-COMMAND...: TOOL-COMMAND prints one rate
compare() {
  local name="$1" unit="$2" text="$3"; shift 3
  : > "$tmp/a"; : > "$tmp/b"
  for _ in $(seq "$rounds"); do
    ours "$name" >> "$tmp/a"
    "$@" >> "$tmp/b"
  done
  read -r amin amed < <(stats "$tmp/a")
  read -r bmin bmed < <(stats "$tmp/b")
  row "$name" "$unit" "$amin" "$amed" "$bmin" "$bmed" "$text" "$(ratio "$amed" "$bmed")"
}

row "workload" "unit" "ours min" "median" "tool min" "median" "tool" "ratio"

# SHA-256: OpenSSL's own speed test on 4 MiB blocks (the workload's buffer size),
# by wall-clock time as ours is (-elapsed), one thread.
sha() {
  /usr/bin/openssl speed -elapsed -evp sha256 -bytes 4194304 -seconds 3 2>/dev/null |
    awk '/^sha256/ { v = $NF } END { sub(/k$/, "", v); printf "%.2f\n", v * 1000 / 1048576 }'
}
compare "Hash" "MiB/s" "openssl speed -elapsed -evp sha256" sha

# DEFLATE level 5: the same zlib calls in C on the workload's own 16 MiB input, in
# memory (raw deflate at level 5 and inflate back, twice; the workload counts 16 MiB
# each way per cycle). No file I/O, no gzip header or CRC: like against like.
"$prog" --compression-input "$tmp/input.bin"
cat > "$tmp/zlib_peer.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec / 1e9; }
int main(int argc, char** argv) {
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 1;
  fseek(f, 0, SEEK_END); long size = ftell(f); fseek(f, 0, SEEK_SET);
  unsigned char* in = malloc(size); unsigned char* back = malloc(size);
  if (fread(in, 1, size, f) != (size_t)size) return 1;
  fclose(f);
  z_stream s = {0};
  deflateInit2(&s, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  uLong bound = deflateBound(&s, size); deflateEnd(&s);
  unsigned char* packed = malloc(bound);
  /* Every page touched before the clock starts, as the workload's buffers are (a
     zero fill could become a calloc that touches nothing). */
  memset(packed, 1, bound); memset(back, 1, size);
  { volatile unsigned char sink = 0; for (long k = 0; k < size; k += 4096) sink ^= in[k]; }
  double t0 = now();
  for (int cycle = 0; cycle < 2; ++cycle) {
    z_stream d = {0};
    deflateInit2(&d, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    d.next_in = in; d.avail_in = size; d.next_out = packed; d.avail_out = bound;
    if (deflate(&d, Z_FINISH) != Z_STREAM_END) return 1;
    uLong n = d.total_out; deflateEnd(&d);
    z_stream i = {0};
    inflateInit2(&i, -15);
    i.next_in = packed; i.avail_in = n; i.next_out = back; i.avail_out = size;
    if (inflate(&i, Z_FINISH) != Z_STREAM_END || i.total_out != (uLong)size) return 1;
    inflateEnd(&i);
  }
  double t1 = now();
  printf("%.4f\n", 2.0 * 2 * size / 1048576.0 / (t1 - t0));
  return back[size / 2] == in[size / 2] ? 0 : 1;
}
C
cc -O2 -o "$tmp/zlib_peer" "$tmp/zlib_peer.c" -lz
zlibpeer() { "$tmp/zlib_peer" "$tmp/input.bin"; }
compare "File Compression" "MiB/s" "zlib deflate 5 / inflate in C (same bytes)" zlibpeer

# The perceptron: its four single-precision products alone, one BLAS thread.
bare() { "$prog" --bare-sgemm | cut -f2; }
compare "MLP Inference" "M-inf/s" "bare OpenBLAS sgemm, 1 thread" bare

# The photo filter: OpenCV's filter2D with the same 5 x 5 kernel on the same
# image, 15 passes, one thread.
"$prog" --photo-input "$tmp/photo.f32"
cat > "$tmp/filter.py" <<'PY'
import sys, time
import numpy as np, cv2
cv2.setNumThreads(1)
image = np.fromfile(sys.argv[1], dtype=np.float32).reshape(2048, 2048)
row = np.array([1, 4, 6, 4, 1], dtype=np.float32)
kernel = np.outer(row, row) / 256.0
out = cv2.filter2D(image, -1, kernel)
start = time.perf_counter()
for _ in range(15):
    out = cv2.filter2D(image, -1, kernel, borderType=cv2.BORDER_CONSTANT)
print("%.4f" % (2048 * 2048 * 15 / 1e6 / (time.perf_counter() - start)))
PY
if /usr/bin/python3 -c 'import cv2' 2>/dev/null; then
  opencv() { /usr/bin/python3 "$tmp/filter.py" "$tmp/photo.f32"; }
  compare "Photo Filter" "MP/s" "OpenCV filter2D 5x5, 1 thread" opencv
else
  row "Photo Filter" "MP/s" "-" "-" "-" "-" "python3-opencv not installed" "-"
fi

# H.264 at the fastest preset, one thread, on the workload's own 200 frames
# (BGRA converted to 4:2:0 inside the timed span on both sides).
# The frames are written once, before the rounds, to a file in memory: drawing them
# and piping them is no part of the encoder's work, and ours draws them untimed too.
if [ -x /usr/bin/ffmpeg ]; then
  frames="$(mktemp -p /dev/shm zelkor-bench-frames.XXXXXX 2>/dev/null || mktemp -p "$tmp")"
  trap 'rm -rf "$tmp" "$frames"' EXIT
  "$prog" --video-frames >"$frames"
  x264() {
    local t0 t1
    t0="$(now)"
    /usr/bin/ffmpeg -v error -f rawvideo -pix_fmt bgra -s 1920x1080 -r 30 -i "$frames" \
      -frames:v 200 -pix_fmt yuv420p -sws_flags neighbor -c:v libx264 -preset ultrafast -bf 0 -threads 1 -f null -
    t1="$(now)"
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f\n", 200 / (b - a) }'
  }
  compare "Video Encoding" "fps" "ffmpeg libx264 ultrafast, 1 thread, same frames" x264
else
  row "Video Encoding" "fps" "-" "-" "-" "-" "ffmpeg not installed" "-"
fi
