#!/usr/bin/env bash
# The application on a Wayland compositor that announces no seat: weston's headless backend
# runs with no input device at all. The real program starts there, makes its main window
# and answers a later launch from its event loop (which runs only once the window and its
# screens exist), twice, and ends cleanly when asked to; then the app tests' SeatlessWayland
# suite, on the same compositor, opens every screen of every domain and shows a tooltip.
# Usage: wayland-seatless.sh <zelkor-pro binary> <ZelkorProTests binary>. Exits 77 (skipped)
# without weston, its headless backend, Qt's Wayland platform or dbus-run-session.
set -euo pipefail
app="$1"
tests="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v weston >/dev/null || { echo "skipped: weston is missing (scripts/deps installs it)"; exit 77; }
command -v dbus-run-session >/dev/null || { echo "skipped: dbus-run-session is missing"; exit 77; }
backend="$(find /usr/lib -path '*weston*' -name headless-backend.so 2>/dev/null | head -n1)"
[ -n "$backend" ] || { echo "skipped: weston's headless backend is missing"; exit 77; }
platform="$(find /usr/lib -path '*qt6/plugins/platforms*' -name 'libqwayland-*.so' 2>/dev/null | head -n1)"
[ -n "$platform" ] || { echo "skipped: Qt's Wayland platform is missing (qt6-wayland)"; exit 77; }
source "$here/../../bench/lib-proc-cost.sh"
trap bench_cleanup EXIT
bench_make_home
runtime="$bench_scratch/runtime"
socket="seatless-wayland"

bench_spawn env XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  --log="$bench_scratch/weston.log"
bench_wait_until test -S "$runtime/$socket" || { echo "FAIL: weston did not start"; cat "$bench_scratch/weston.log"; exit 1; }

unset DISPLAY QT_IM_MODULE WAYLAND_SOCKET
wayland_env=(QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland)
# Under the sanitizers: Qt's Wayland client and Mesa are built without frame pointers, so
# the fast unwinder stops at their first frame and their own leaks at exit (the display's
# proxies, the EGL driver's state) could not be told from ours; the full unwinder names them.
# The application only: in the test program's hundred threads it deadlocks.
source "$here/wayland-sanitized-env.sh"

bench_spawn env "${bench_app_env[@]}" "${wayland_env[@]}" "${app_unwind[@]}" dbus-run-session -- "$app" >>"$bench_scratch/app.log" 2>&1
session="${bench_pids[-1]}"
app_pid=""
bench_wait_until bench_found_child "$session" zelkor-pro && app_pid="$bench_child"
[ -n "$app_pid" ] || { echo "FAIL: the application did not start"; cat "$bench_scratch/app.log"; exit 1; }

# A later launch hands over to the instance once its event loop answers: the window has
# been made by then. The instance socket appears before that, at the claim.
answered=0
deadline=$((SECONDS + bench_hang_seconds))
while [ "$SECONDS" -lt "$deadline" ]; do
  if ! kill -0 "$app_pid" 2>/dev/null; then break; fi
  if [ -S "$runtime/zelkor-pro.socket" ]; then
    if env "${bench_app_env[@]}" "${wayland_env[@]}" "${app_unwind[@]}" timeout 60 "$app" >>"$bench_scratch/second.log" 2>&1; then
      answered=$((answered + 1))
      [ "$answered" -ge 2 ] && break
      continue
    fi
  fi
  sleep 0.5
done
if ! kill -0 "$app_pid" 2>/dev/null; then
  wait "$session" 2>/dev/null && status=0 || status=$?
  echo "FAIL: the application ended on a compositor without a seat (status $status)"
  cat "$bench_scratch/app.log"
  exit 1
fi
if [ "$answered" -lt 2 ]; then
  echo "FAIL: the application never answered a later launch"
  cat "$bench_scratch/app.log" "$bench_scratch/second.log" 2>/dev/null || true
  exit 1
fi
grep -q "announces no seat" "$bench_scratch/app.log" ||
  { echo "FAIL: the start did not notice the compositor has no seat"; cat "$bench_scratch/app.log"; exit 1; }
kill -TERM "$app_pid"
status=0
bench_wait_gone "$app_pid" || true
if kill -0 "$app_pid" 2>/dev/null; then echo "FAIL: the application did not end on SIGTERM"; exit 1; fi
echo "the application ran on a compositor without a seat, answered $answered later launches and ended"

# Every screen, in the test process, as the program builds them.
out="$(env "${wayland_env[@]}" XDG_RUNTIME_DIR="$runtime" "${tests_drawing[@]}" "$tests" --gtest_filter='SeatlessWayland.*' 2>&1)" || {
  echo "$out"; echo "FAIL: the SeatlessWayland suite failed"; exit 1; }
echo "$out" | tail -n 5
if echo "$out" | grep -q "SKIPPED"; then echo "FAIL: the SeatlessWayland suite was skipped"; exit 1; fi
