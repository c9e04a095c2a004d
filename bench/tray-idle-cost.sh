#!/usr/bin/env bash
# The background cost of the tray: the application on Xvfb with the trayer tray host,
# its main window closed, the default (standard) profile, so only the tray readout, the
# alert evaluation and the history run. Measures the CPU time it uses over a window
# (default 60 s, after a 10 s settle) from /proc and, beside it, what top(1) reports
# over the same window. Target: under 0.2 % of one core.
# Usage: bench/tray-idle-cost.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-main}}"
window="${ZELKOR_BENCH_WINDOW:-60}"
settle="${ZELKOR_BENCH_SETTLE:-10}"
app="$build/Vexlan_Pro/zelkor-pro"
[ -x "$app" ] || cmake --build "$build" --target zelkor-pro >/dev/null
for tool in Xvfb trayer xdotool top; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs it)"; exit 1; }
done

display=":$((200 + RANDOM % 100))"
scratch="$(mktemp -d)"
chmod 700 "$scratch"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
export DISPLAY="$display"
trayer --edge top --align right --widthtype request --height 36 >/dev/null 2>&1 &
pids+=($!)
sleep 1
env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime" \
  dbus-run-session -- "$app" >"$scratch/app.log" 2>&1 &
pids+=($!)
app_pid=""
for _ in $(seq 1 50); do
  app_pid="$(pgrep -P "${pids[-1]}" -x zelkor-pro || true)"
  [ -n "$app_pid" ] && break
  sleep 0.2
done
[ -n "$app_pid" ] || { echo "the application did not start"; cat "$scratch/app.log"; exit 1; }
sleep 4
main="$(xdotool search --onlyvisible --pid "$app_pid" | head -n1 || true)"
[ -n "$main" ] && python3 "$here/Vexlan_Pro/tests/screenshots/x11-close-window.py" "$main"
sleep "$settle"
kill -0 "$app_pid" 2>/dev/null || { echo "the application ended:"; cat "$scratch/app.log"; exit 1; }
# The docked icon is a small window of its own; anything larger means the main window stayed.
for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
  xdotool getwindowgeometry "$w" >/dev/null 2>&1 || continue
  eval "$(xdotool getwindowgeometry --shell "$w")"
  if [ "$WIDTH" -gt 64 ]; then echo "note: a window of ${WIDTH}x$HEIGHT is still visible"; fi
done

cpu_seconds() {
  local rest
  rest="$(sed 's/.*) //' "/proc/$1/stat")"
  awk -v hz="$(getconf CLK_TCK)" '{ printf "%.3f", ($12 + $13) / hz }' <<<"$rest"
}
start=$(cpu_seconds "$app_pid")
top -b -d "$window" -n 2 -p "$app_pid" >"$scratch/top.txt" &
top_pid=$!
sleep "$window"
end=$(cpu_seconds "$app_pid")
wait "$top_pid" || true
top_cpu="$(awk -v pid="$app_pid" '$1 == pid { value = $9 } END { print value }' "$scratch/top.txt")"
awk -v a="$start" -v b="$end" -v w="$window" -v top="$top_cpu" -v threads="$(ls "/proc/$app_pid/task" | wc -l)" 'BEGIN {
  used = b - a
  printf "Window %d s, main window closed, tray docked, standard profile\n", w
  printf "zelkor-pro cpu %.3f s = %.3f %% of one core (target < 0.2 %%); top over the same window: %s %%\n", used, 100 * used / w, top
  printf "threads: %d\n", threads
}'
