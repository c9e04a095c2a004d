#!/usr/bin/env bash
# Closed into the tray after a walk through every screen, the application gives back what
# the window held (its scene, the compiled screens it no longer shows, free heap, its hold
# on the code and constants of the program and its libraries); opened
# again from a second launch, the window shows every screen again, each click changing
# what the header shows, and the last screen (the sensors) goes on showing new readings.
# The real application on Xvfb with the trayer tray host. With "minimise", the window is
# minimised after the walk instead of closed, which gives back the same.
# Usage: tray-reopen-after-close.sh <zelkor-pro binary> [minimise]. Exits 77 (skipped) without Xvfb,
# trayer, xdotool or dbus-run-session.
set -euo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export QT_QPA_PLATFORM=xcb
source "$here/../../bench/lib-proc-cost.sh"
bench_skip_without_session_tools
trap bench_cleanup EXIT
bench_make_home
bench_start_tray_session "$app"
bench_close_main_window "$bench_app_pid" visit ${2:-}
# Past the release that follows a close.
sleep 4
kill -0 "$bench_app_pid" 2>/dev/null || { echo "FAIL: closing the window quit the application"; exit 1; }
# A second launch hands over to the running one, which shows its window and ends.
env "${bench_app_env[@]}" "$app" >"$bench_scratch/second.log" 2>&1 || { echo "FAIL: the second launch failed"; cat "$bench_scratch/second.log"; exit 1; }
window="$(bench_main_window "$bench_app_pid")"
[ -n "$window" ] || { echo "FAIL: the window did not show again"; exit 1; }
sleep 2
bench_visit_screens "$window" 1 || { echo "FAIL: a screen did not show after the window came back"; exit 1; }
# The sensors screen samples every second: its readings below the header change.
first="$(python3 "$here/screenshots/x11-region-digest.py" "$window" 260 60 1000 600)"
readings_changed() { [ "$(python3 "$here/screenshots/x11-region-digest.py" "$window" 260 60 1000 600)" != "$first" ]; }
if bench_wait_until readings_changed; then
  echo "the window came back with every screen, and the sensors show new readings"
  exit 0
fi
echo "FAIL: the sensors screen shows no new reading after the window came back"
exit 1
