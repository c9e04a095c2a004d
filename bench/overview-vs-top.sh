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
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-main}}"
window="${ZELKOR_BENCH_WINDOW:-30}"
settle="${ZELKOR_BENCH_SETTLE:-5}"

command -v top >/dev/null || { echo "top (procps) is needed"; exit 1; }
app="$build/Vexlan_Pro/zelkor-pro"
if [ ! -x "$app" ]; then
  cmake --build "$build" --target zelkor-pro >/dev/null
fi

scratch="$(mktemp -d)"
chmod 700 "$scratch"
app_pid=""
top_pid=""
cleanup() {
  [ -n "$top_pid" ] && kill "$top_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"

env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen \
  "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!

# CPU seconds (user + system, all threads) from the stat line; the fields are counted
# after the last ")" because the name may hold spaces.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.3f", ($12 + $13) / hz }' "/proc/$1/stat"
}
rss_mib() {
  awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"
}

sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "the application ended early:"; cat "$scratch/app.log"; exit 1; }

# top's first iteration reports the share since the process started; it is dropped.
env HOME="$scratch/home" COLUMNS=200 top -b -d 1 -n "$((window + 1))" -p "$app_pid" >"$scratch/top.log" 2>&1 &
top_pid=$!
start=$(cpu_seconds "$app_pid")
rss_peak=0
for _ in $(seq "$window"); do
  sleep 1
  rss=$(rss_mib "$app_pid")
  rss_peak=$(awk -v a="$rss_peak" -v b="$rss" 'BEGIN { print (b > a) ? b : a }')
done
end=$(cpu_seconds "$app_pid")
rss_end=$(rss_mib "$app_pid")
wait "$top_pid" 2>/dev/null || true
top_pid=""

# The app's lines of top: PID USER PR NI VIRT RES SHR S %CPU %MEM TIME+ COMMAND, RES in KiB
# unless suffixed (m, g).
awk -v pid="$app_pid" '
  function kib(v) { if (v ~ /g$/) return v * 1048576; if (v ~ /m$/) return v * 1024; return v + 0 }
  $1 == pid { n++; if (n == 1) next; cpu += $9; res = kib($6); if (res > peak) peak = res; samples++ }
  END {
    if (samples == 0) { print "top reported no samples"; exit }
    printf "top -b -d 1 (%d samples)   cpu %5.2f %% of one core (mean)   RES %6.1f MiB (peak %.1f)\n",
      samples, cpu / samples, res / 1024, peak / 1024
  }' "$scratch/top.log" >"$scratch/top.summary"

awk -v s="$start" -v e="$end" -v w="$window" -v rss="$rss_end" -v peak="$rss_peak" \
  -v threads="$(ls "/proc/$app_pid/task" | wc -l)" -v cpus="$(nproc)" 'BEGIN {
    share = 100 * (e - s) / w
    printf "Overview at 1 s, window %d s, %d CPUs, %d application threads\n", w, cpus, threads
    printf "/proc of zelkor-pro             cpu %5.2f %% of one core (%.2f s)   RSS %6.1f MiB (peak %.1f)\n",
      share, e - s, rss, peak
    printf "goal: below 1 %% of one core and below 150 MB -> %s\n",
      (share < 1 && peak * 1048576 < 150e6) ? "met" : "not met"
  }'
cat "$scratch/top.summary"
