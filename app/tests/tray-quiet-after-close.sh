#!/usr/bin/env bash
# A main window nobody sees leaves the GUI thread nearly asleep, however and whenever it
# stopped being seen: over 20 s it wakes at most 20 times (the tray's readout, the alerts
# and the history need one wake-up every few seconds). A screen that keeps animating,
# polishing or timing for the unseen window wakes it 60 times a second. Runs of the real
# application on Xvfb with the trayer tray host: the window closed as soon as it exists
# (before its first frame), closed as soon as it maps, minimised as soon as it maps,
# closed late (after walking every domain and the monitor's inspector, check-up and
# sensors screens, which start monitors and samplers of their own), minimised late, and
# closed while a popup spins (the speed test's server picker measuring its servers: a
# popup lies outside the window's content, in the overlay), and closed while a job the user
# started runs on (the CPU benchmark: its elapsed time, progress bar and gauge change
# while it runs, and nothing may time or ease them unseen). The job's own reports reach
# the GUI thread twice per workload, seconds apart, and count within the limit: closed at
# once the tray alone wakes it 4-8 times in 20 s, and with the benchmark running 6-10.
# Usage: tray-quiet-after-close.sh <zelkor-pro binary> [way]: one way of the list below
# (early, at-once, minimised-at-once, visit, visit-minimised, picker, benchmark), every
# way but early without one. Each way runs on an Xvfb of its own, so the ways may run side
# by side. Exits 77 (skipped) without Xvfb, trayer, xdotool or dbus-run-session.
set -euo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# The suite runs with the offscreen platform; this test needs the real window on Xvfb.
export QT_QPA_PLATFORM=xcb
source "$here/../../bench/lib-proc-cost.sh"
bench_skip_without_session_tools
trap bench_cleanup EXIT
span=20
status=0

# Usage: closed_quietly label [arguments of bench_close_main_window after the pid]
closed_quietly() {
  local label="$1"
  shift
  bench_make_home
  bench_start_tray_session "$app"
  bench_close_main_window "$bench_app_pid" "$@" || { status=1; bench_cleanup; bench_pids=(); bench_scratch=""; return 0; }
  # The closing itself (the scene graph released, deferred deletions) is over after this.
  # The picker's measurements are work the user asked for, not drawing: their answers
  # (every unreachable server's timeout) come in for a while after the close, each a
  # wake-up, and are let finish before the count starts.
  if [ "${1:-}" = picker ]; then sleep 30; else sleep 3; fi
  if ! kill -0 "$bench_app_pid" 2>/dev/null; then
    echo "FAIL: closing the window quit the application ($label)"
    status=1
    bench_cleanup; bench_pids=(); bench_scratch=""
    return 0
  fi
  local before after wakeups
  before=$(bench_gui_wakeups "$bench_app_pid")
  sleep "$span"
  after=$(bench_gui_wakeups "$bench_app_pid")
  wakeups=$((after - before))
  echo "GUI thread: $wakeups wake-ups over $span s with the window unseen ($label)"
  if [ "$wakeups" -gt "$span" ]; then
    echo "FAIL: more than $span wake-ups in $span s with the window unseen ($label)"
    status=1
  fi
  bench_cleanup
  bench_pids=()
  bench_scratch=""
  unset DISPLAY
}

case "${2:-all}" in
  early) closed_quietly "closed before its first frame" early ;;
  at-once) closed_quietly "closed at once" 0 ;;
  minimised-at-once) closed_quietly "minimised at once" 0 minimise ;;
  visit) closed_quietly "closed after visiting every screen" visit ;;
  visit-minimised) closed_quietly "minimised after visiting every screen" visit minimise ;;
  picker) closed_quietly "closed while a popup spins" picker ;;
  benchmark) closed_quietly "closed while the CPU benchmark runs" benchmark ;;
  all)
    closed_quietly "closed at once" 0
    closed_quietly "minimised at once" 0 minimise
    closed_quietly "closed after visiting every screen" visit
    closed_quietly "minimised after visiting every screen" visit minimise
    closed_quietly "closed while a popup spins" picker
    closed_quietly "closed while the CPU benchmark runs" benchmark
    ;;
  *)
    echo "unknown way: $2" >&2
    exit 2
    ;;
esac
exit "$status"
