#!/usr/bin/env bash
# Runs the application on its monitor domain (the domain it opens on, sampling at
# 1 s) and `htop -d 10` (1 s refresh) side by side, and compares the CPU time each
# uses in the same window (default 40 s, after a 5 s settle). Target: the
# application at most half of htop's. Usage: bench/monitor-vs-htop.sh [build dir]
# The application runs offscreen with a home, settings and runtime folder of its
# own, so neither the user's settings nor a running instance take part.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
window="${ZELKOR_BENCH_WINDOW:-40}"
settle="${ZELKOR_BENCH_SETTLE:-5}"

source "$here/bench/lib-proc-cost.sh"
# htop and script(1) are only needed here, so the script brings them itself.
bench_need htop htop
bench_need script bsdutils
app="$(bench_app "$build")"

trap bench_cleanup EXIT
bench_make_home
bench_spawn env "${bench_app_env[@]}" QT_QPA_PLATFORM=offscreen "$app" >"$bench_scratch/app.log" 2>&1
app_pid="${bench_pids[-1]}"
# htop wants a terminal; script(1) gives it one of 120 x 40.
bench_spawn env TERM=xterm-256color HOME="$bench_scratch/home" script -qfec "stty cols 120 rows 40; exec htop -d 10" \
  /dev/null >/dev/null 2>&1 </dev/null
htop_pid="${bench_pids[-1]}"

# The htop process itself (the shell of script(1) execs it), not the wrapper.
htop_process() {
  pgrep -P "$htop_pid" -x htop | head -n1
}

sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "the application ended early:"; cat "$bench_scratch/app.log"; exit 1; }
htop_real="$(htop_process)"
[ -n "$htop_real" ] || { echo "htop did not start"; exit 1; }

app_start=$(bench_cpu_seconds "$app_pid")
htop_start=$(bench_cpu_seconds "$htop_real")
sleep "$window"
app_end=$(bench_cpu_seconds "$app_pid")
htop_end=$(bench_cpu_seconds "$htop_real")

processes=$(ls /proc | grep -c '^[0-9]')
awk -v a0="$app_start" -v a1="$app_end" -v h0="$htop_start" -v h1="$htop_end" -v w="$window" -v n="$processes" \
  -v threads="$(ls "/proc/$app_pid/task" | wc -l)" 'BEGIN {
    app = a1 - a0; htop = h1 - h0
    printf "Window %d s, %d processes on the machine, %d CPUs\n", w, n, '"$(nproc)"'
    printf "%-34s cpu %7.3f s  (%5.2f %% of one core)\n", "zelkor-pro, monitor domain at 1 s", app, 100 * app / w
    printf "%-34s cpu %7.3f s  (%5.2f %% of one core)\n", "htop -d 10", htop, 100 * htop / w
    if (htop > 0) printf "ratio application / htop: %.2f (target at most 0.50)\n", app / htop
    printf "application threads: %d\n", threads
  }'
echo "load average (1/5/15 min) at the end: $(bench_load_average)"
