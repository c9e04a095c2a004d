#!/usr/bin/env bash
# Runs the application offscreen on the monitor domain's overview (the screen it opens
# on, both monitors at 1 s) for a window of 30 s after a 5 s settle, and prints its CPU
# share (of one core) and resident memory from /proc beside what `top -b -d 1` reports
# for it over the same window. Goal: below 1 % of one core and below 150 MB.
# Usage: bench/overview-vs-top.sh [build dir]
# The application runs with a home, settings and runtime folder of its own, so neither
# the user's settings nor a running instance take part.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
window="${ZELKOR_BENCH_WINDOW:-30}"
settle="${ZELKOR_BENCH_SETTLE:-5}"

source "$here/bench/lib-proc-cost.sh"
command -v top >/dev/null || { echo "top (procps) is needed"; exit 1; }
app="$(bench_app "$build")"

trap bench_cleanup EXIT
bench_make_home
bench_spawn env "${bench_app_env[@]}" QT_QPA_PLATFORM=offscreen "$app" >"$bench_scratch/app.log" 2>&1
app_pid="${bench_pids[-1]}"

sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "the application ended early:"; cat "$bench_scratch/app.log"; exit 1; }

# top's first iteration reports the share since the process started; it is dropped.
bench_spawn env HOME="$bench_scratch/home" COLUMNS=200 top -b -d 1 -n "$((window + 1))" -p "$app_pid" \
  >"$bench_scratch/top.log" 2>&1
top_pid="${bench_pids[-1]}"
start=$(bench_cpu_seconds "$app_pid")
run_start=$(bench_run_seconds "$app_pid")
rss_peak=0
for _ in $(seq "$window"); do
  sleep 1
  rss=$(bench_rss_mib "$app_pid")
  rss_peak=$(awk -v a="$rss_peak" -v b="$rss" 'BEGIN { print (b > a) ? b : a }')
done
end=$(bench_cpu_seconds "$app_pid")
run_end=$(bench_run_seconds "$app_pid")
rss_end=$(bench_rss_mib "$app_pid")
wait "$top_pid" 2>/dev/null || true

# The app's lines of top: PID USER PR NI VIRT RES SHR S %CPU %MEM TIME+ COMMAND, RES in KiB
# unless suffixed (m, g).
awk -v pid="$app_pid" '
  function kib(v) { if (v ~ /g$/) return v * 1048576; if (v ~ /m$/) return v * 1024; return v + 0 }
  $1 == pid { n++; if (n == 1) next; cpu += $9; res = kib($6); if (res > peak) peak = res; samples++ }
  END {
    if (samples == 0) { print "top reported no samples"; exit }
    printf "top -b -d 1 (%d samples)   cpu %5.2f %% of one core (mean)   RES %6.1f MiB (peak %.1f)\n",
      samples, cpu / samples, res / 1024, peak / 1024
  }' "$bench_scratch/top.log" >"$bench_scratch/top.summary"

awk -v s="$start" -v e="$end" -v rs="$run_start" -v re="$run_end" -v w="$window" -v rss="$rss_end" -v peak="$rss_peak" \
  -v threads="$(ls "/proc/$app_pid/task" | wc -l)" -v cpus="$(nproc)" 'BEGIN {
    share = 100 * (e - s) / w
    printf "Overview at 1 s, window %d s, %d CPUs, %d application threads\n", w, cpus, threads
    printf "/proc of zelkor-pro             cpu %5.2f %% of one core (%.2f s)   RSS %6.1f MiB (peak %.1f)\n",
      share, e - s, rss, peak
    printf "scheduler run time (exact)      cpu %5.2f %% of one core (%.3f s)\n", 100 * (re - rs) / w, re - rs
    printf "goal: below 1 %% of one core and below 150 MB -> %s\n",
      (share < 1 && peak * 1048576 < 150e6) ? "met" : "not met"
  }'
cat "$bench_scratch/top.summary"
echo "load average (1/5/15 min) at the end: $(bench_load_average)"
