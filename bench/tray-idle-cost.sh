#!/usr/bin/env bash
# The background cost of the tray: the application on Xvfb with the trayer tray host,
# its main window closed, the default (standard) profile, so only the tray readout, the
# alert evaluation, the history and the privacy monitor run. Measures the CPU time the
# process itself uses over a window (default 60 s, after a 10 s settle), so the figure
# does not depend on the machine's load: from /proc (user + system of all threads, in
# clock ticks of 10 ms) and exactly (the process's CPU clock: the scheduler's run time
# of all its threads in nanoseconds, threads that ended included), with the load average
# beside it and what top(1) reports over the same window; then per thread the same two
# figures, the wake-ups per second and the resident size at the end. Target: under 0.2 %
# of one core. Given a second build folder (an older binary, say), both run at the same
# time, each in a session of its own, so that they see the same machine over the same
# window; their reports follow one another.
# Usage: bench/tray-idle-cost.sh [build dir] [build dir to compare with]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/bench/lib-proc-cost.sh"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
if [ $# -ge 2 ]; then
  reports="$(mktemp -d)"
  "$0" "$1" >"$reports/first.txt" 2>&1 &
  first=$!
  "$0" "$2" >"$reports/second.txt" 2>&1 &
  second=$!
  status=0
  wait "$first" || status=1
  wait "$second" || status=1
  echo "== $1"; cat "$reports/first.txt"
  echo "== $2"; cat "$reports/second.txt"
  rm -rf "$reports"
  exit "$status"
fi
window="${ZELKOR_BENCH_WINDOW:-60}"
settle="${ZELKOR_BENCH_SETTLE:-10}"
app="$(bench_app "$build")"
command -v top >/dev/null || { echo "top is missing (procps)"; exit 1; }

trap bench_cleanup EXIT
bench_make_home
bench_start_tray_session "$app"
app_pid="$bench_app_pid"
sleep 4
bench_close_main_window "$app_pid"
sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "the application ended:"; cat "$bench_scratch/app.log"; exit 1; }
# The docked icon is a small window of its own; anything larger means the main window stayed.
for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
  xdotool getwindowgeometry "$w" >/dev/null 2>&1 || continue
  eval "$(xdotool getwindowgeometry --shell "$w")"
  if [ "$WIDTH" -gt 64 ]; then echo "note: a window of ${WIDTH}x$HEIGHT is still visible"; fi
done

load_before="$(bench_load_average)"
bench_thread_ticks "$app_pid" >"$bench_scratch/threads-before.txt"
start=$(bench_cpu_seconds "$app_pid")
exact_start=$(bench_exact_seconds "$app_pid")
top -b -d "$window" -n 2 -p "$app_pid" >"$bench_scratch/top.txt" &
top_pid=$!
sleep "$window"
end=$(bench_cpu_seconds "$app_pid")
exact_end=$(bench_exact_seconds "$app_pid")
bench_thread_ticks "$app_pid" >"$bench_scratch/threads-after.txt"
load_after="$(bench_load_average)"
wait "$top_pid" || true
top_cpu="$(awk -v pid="$app_pid" '$1 == pid { value = $9 } END { print value }' "$bench_scratch/top.txt")"
awk -v a="$start" -v b="$end" -v e0="$exact_start" -v e1="$exact_end" -v w="$window" -v top="$top_cpu" -v threads="$(ls "/proc/$app_pid/task" | wc -l)" \
  -v l0="$load_before" -v l1="$load_after" -v cpus="$(nproc)" 'BEGIN {
  used = b - a
  printf "Window %d s, main window closed, tray docked, standard profile, %d CPUs\n", w, cpus
  printf "load average (1/5/15 min) before %s, after %s\n", l0, l1
  printf "zelkor-pro cpu %.3f s = %.3f %% of one core (target < 0.2 %%); top over the same window: %s %%\n",
    used, 100 * used / w, top
  printf "exact (CPU clock) %.4f s = %.4f %% of one core\n", e1 - e0, 100 * (e1 - e0) / w
  printf "threads: %d; per thread, as shares of one core over the window:\n", threads
}'
bench_thread_report "$bench_scratch/threads-before.txt" "$bench_scratch/threads-after.txt" "$window" "$app_pid" \
  "$exact_start" "$exact_end"
echo "resident size at the end: $(bench_rss_mib "$app_pid") MiB (target < 130 MiB)"
