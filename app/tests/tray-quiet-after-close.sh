#!/usr/bin/env bash
# The main window closed into the tray leaves the GUI thread nearly asleep, however it
# was closed: over 20 s it wakes at most 5 times a second (the tray's readout, the alerts
# and the history need about one). A screen that keeps animating, polishing or timing for
# the hidden window wakes it 60 times a second. Two runs of the real application on Xvfb
# with the trayer tray host: one closes the window at once, as soon as it maps (before the
# screens have their first samples); the other closes it late, after walking every domain
# and the monitor's inspector, check-up and sensors screens, which start monitors and
# samplers of their own.
# Usage: tray-quiet-after-close.sh <zelkor-pro binary>. Exits 77 (skipped) without Xvfb,
# trayer, xdotool or dbus-run-session.
set -euo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in Xvfb trayer xdotool dbus-run-session python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
# The suite runs with the offscreen platform; this test needs the real window on Xvfb.
export QT_QPA_PLATFORM=xcb
source "$here/../../bench/lib-proc-cost.sh"
trap bench_cleanup EXIT
span=20
status=0

# Usage: closed_quietly label [close argument of bench_close_main_window]
closed_quietly() {
  local label="$1"
  shift
  bench_make_home
  bench_start_tray_session "$app"
  bench_close_main_window "$bench_app_pid" "$@" || { status=1; return 0; }
  # The closing itself (the scene graph released, deferred deletions) is over after this.
  sleep 3
  kill -0 "$bench_app_pid" 2>/dev/null || { echo "FAIL: closing the window quit the application"; status=1; return 0; }
  local before after wakeups
  before=$(bench_gui_wakeups "$bench_app_pid")
  sleep "$span"
  after=$(bench_gui_wakeups "$bench_app_pid")
  wakeups=$((after - before))
  echo "GUI thread: $wakeups wake-ups over $span s with the window closed ($label)"
  if [ "$wakeups" -gt $((5 * span)) ]; then
    echo "FAIL: more than 5 wake-ups a second with the window closed ($label)"
    status=1
  fi
  bench_cleanup
  bench_pids=()
  bench_scratch=""
  unset DISPLAY
}

closed_quietly "closed at once"
closed_quietly "closed after visiting every screen" visit
exit "$status"
