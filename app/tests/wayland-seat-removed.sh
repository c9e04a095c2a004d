#!/usr/bin/env bash
# The application on a Wayland compositor that takes its seat away while the program runs,
# as one does when the last keyboard and mouse of a seat are unplugged: weston's X11
# backend on an Xvfb of its own gives a seat, and wayland-seat-remover.py, between weston
# and each client, announces that seat's removal. The real program makes its window, then
# loses the seat, answers two later launches from its event loop and ends when asked to;
# then the app tests' SeatRemovedWayland suite, whose seat goes right after Qt bound it,
# opens every screen of every domain and shows a tooltip with Qt's own text input in place.
# Usage: wayland-seat-removed.sh <zelkor-pro binary> <ZelkorProTests binary>. Exits 77
# (skipped) without weston, its X11 backend, Xvfb, Qt's Wayland platform or dbus-run-session.
set -euo pipefail
app="$1"
tests="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v weston >/dev/null || { echo "skipped: weston is missing (scripts/deps installs it)"; exit 77; }
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is missing"; exit 77; }
command -v dbus-run-session >/dev/null || { echo "skipped: dbus-run-session is missing"; exit 77; }
backend="$(find /usr/lib -path '*weston*' -name x11-backend.so 2>/dev/null | head -n1)"
[ -n "$backend" ] || { echo "skipped: weston's X11 backend is missing"; exit 77; }
platform="$(find /usr/lib -path '*qt6/plugins/platforms*' -name 'libqwayland-*.so' 2>/dev/null | head -n1)"
[ -n "$platform" ] || { echo "skipped: Qt's Wayland platform is missing (qt6-wayland)"; exit 77; }
source "$here/../../bench/lib-proc-cost.sh"
trap bench_cleanup EXIT
bench_make_home
runtime="$bench_scratch/runtime"

# An X server of its own, on a display it picks free.
exec {displayfd}>"$bench_scratch/display"
bench_spawn Xvfb -displayfd "$displayfd" -screen 0 1280x900x24 -nolisten tcp
exec {displayfd}>&-
bench_wait_until grep -q '[0-9]' "$bench_scratch/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
display="$(tr -dc '0-9' <"$bench_scratch/display")"

bench_spawn env DISPLAY=":$display" XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --socket=weston \
  --idle-time=0 --log="$bench_scratch/weston.log"
bench_wait_until test -S "$runtime/weston" || { echo "FAIL: weston did not start"; cat "$bench_scratch/weston.log"; exit 1; }

marker="$bench_scratch/take-the-seat"
bench_spawn python3 "$here/wayland-seat-remover.py" "$runtime/later" "$runtime/weston" "$marker" \
  >"$bench_scratch/later.log" 2>&1
bench_spawn python3 "$here/wayland-seat-remover.py" "$runtime/at-bind" "$runtime/weston" \
  >"$bench_scratch/at-bind.log" 2>&1
bench_wait_until test -S "$runtime/later" -a -S "$runtime/at-bind" || { echo "FAIL: the seat remover did not start"; exit 1; }

unset DISPLAY QT_IM_MODULE WAYLAND_SOCKET
wayland_env=(QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=later XDG_SESSION_TYPE=wayland)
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

# A later launch hands over to the instance once its event loop answers, so the window
# exists; the seat goes then, and two more launches must be answered.
later_launch() {
  [ -S "$runtime/zelkor-pro.socket" ] &&
    env "${bench_app_env[@]}" "${wayland_env[@]}" "${app_unwind[@]}" timeout 60 "$app" >>"$bench_scratch/second.log" 2>&1
}
alive() { kill -0 "$app_pid" 2>/dev/null; }
ended() {
  echo "FAIL: the application ended $1"
  cat "$bench_scratch/app.log"
  exit 1
}
bench_wait_until later_launch || { alive || ended "before its window was up"; echo "FAIL: no later launch answered"; exit 1; }
touch "$marker"
removed() { grep -q "^removed" "$bench_scratch/later.log"; }
bench_wait_until removed || { echo "FAIL: the seat was never taken away"; exit 1; }
answered=0
for _ in 1 2; do
  bench_wait_until later_launch || { alive || ended "once the seat was gone"; echo "FAIL: no later launch answered"; exit 1; }
  answered=$((answered + 1))
done
alive || ended "once the seat was gone"
grep -q "announces no seat" "$bench_scratch/app.log" &&
  { echo "FAIL: the compositor had a seat at the start, yet the program took it for none"; exit 1; }
kill -TERM "$app_pid"
bench_wait_gone "$app_pid" || true
alive && { echo "FAIL: the application did not end on SIGTERM"; exit 1; }
echo "the application lost its seat with its window up, answered $answered later launches and ended"

# Every screen, in the test process, with the seat gone right after Qt bound it.
out="$(env "${wayland_env[@]}" WAYLAND_DISPLAY=at-bind XDG_RUNTIME_DIR="$runtime" "${tests_drawing[@]}" "$tests" \
  --gtest_filter='SeatRemovedWayland.*' 2>&1)" || { echo "$out"; echo "FAIL: the SeatRemovedWayland suite failed"; exit 1; }
echo "$out" | tail -n 5
if echo "$out" | grep -q "SKIPPED"; then echo "FAIL: the SeatRemovedWayland suite was skipped"; exit 1; fi
grep -q "^removed" "$bench_scratch/at-bind.log" || { echo "FAIL: the suite's seat was never taken away"; exit 1; }
