#!/usr/bin/env bash
# Runs the application on its monitor domain (the domain it opens on, sampling at
# 1 s) and `htop -d 10` (1 s refresh) side by side, and compares the CPU time each
# uses in the same window (default 40 s, after a 5 s settle). Target: the
# application at most half of htop's. Usage: bench/monitor-vs-htop.sh [build dir]
# The application runs offscreen with a home, settings and runtime folder of its
# own, so neither the user's settings nor a running instance take part.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-main}}"
window="${ZELKOR_BENCH_WINDOW:-40}"
settle="${ZELKOR_BENCH_SETTLE:-5}"

# htop and script(1) are only needed here, so the script brings them itself.
need=()
command -v htop >/dev/null || need+=(htop)
command -v script >/dev/null || need+=(bsdutils)
if [ "${#need[@]}" -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${need[@]}" >/dev/null
fi
app="$build/Vexlan_Pro/zelkor-pro"
if [ ! -x "$app" ]; then
  cmake --build "$build" --target zelkor-pro >/dev/null
fi

scratch="$(mktemp -d)"
chmod 700 "$scratch"
app_pid=""
htop_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$htop_pid" ] && kill "$htop_pid" 2>/dev/null || true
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
# htop wants a terminal; script(1) gives it one of 120 x 40.
env TERM=xterm-256color HOME="$scratch/home" script -qfec "stty cols 120 rows 40; exec htop -d 10" /dev/null \
  >/dev/null 2>&1 </dev/null &
htop_pid=$!

# CPU seconds (user + system, all threads) of a process from its stat line; the
# fields are counted after the last ")" because the name may hold spaces.
cpu_seconds() {
  local rest
  rest="$(sed 's/.*) //' "/proc/$1/stat")"
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($12 + $13) / hz }' <<<"$rest"
}
# The htop process itself (the shell of script(1) execs it), not the wrapper.
htop_process() {
  pgrep -P "$htop_pid" -x htop | head -n1
}

sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "the application ended early:"; cat "$scratch/app.log"; exit 1; }
htop_real="$(htop_process)"
[ -n "$htop_real" ] || { echo "htop did not start"; exit 1; }

app_start=$(cpu_seconds "$app_pid")
htop_start=$(cpu_seconds "$htop_real")
sleep "$window"
app_end=$(cpu_seconds "$app_pid")
htop_end=$(cpu_seconds "$htop_real")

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
