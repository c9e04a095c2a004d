#!/usr/bin/env bash
# The tray icon and the rule of when closing the main window quits, on Xvfb with the
# real application: started with no tray host, the icon is not there and closing the
# window would quit; a tray host (trayer) that starts afterwards gets the icon, and
# closing the window then leaves the application running in the tray. A second launch
# that never sees a host quits when its window closes.
# Usage: tray-host-later.sh <zelkor-pro binary>. Exits 77 (skipped) without Xvfb,
# trayer, xdotool or dbus-run-session.
set -euo pipefail
app="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../bench/lib-proc-cost.sh"
bench_skip_without_session_tools
trap bench_cleanup EXIT
bench_make_home

# The server never resets (bench_start_xvfb starts it so): the test ends every client
# between the two launches, and a loaded machine let the second launch reach the server
# while it was resetting.
bench_start_xvfb || { echo "skipped: Xvfb did not start"; exit 77; }
# The application draws on this X server, whatever platform the test run names.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# Starts the application; app_pid is its process (dbus-run-session's child).
launch() {
  bench_spawn env "${bench_app_env[@]}" dbus-run-session -- "$app" >>"$bench_scratch/app.log" 2>&1
  local session="${bench_pids[-1]}"
  app_pid=""
  if bench_wait_until bench_found_child "$session" zelkor-pro; then
    app_pid="$bench_child"
    return 0
  fi
  echo "the application did not start"; cat "$bench_scratch/app.log"; exit 1
}

# The docked icon: a small mapped window of the process (trayer embeds it).
docked_icon() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
    if [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ]; then echo "$w"; return 0; fi
  done
  return 1
}

# Succeeds once the window shows, or fails at once when the process is gone.
window_shown_or_gone() {
  xdotool search --all --onlyvisible --pid "$1" --name '^Zelkor Pro$' >/dev/null 2>&1 && return 0
  kill -0 "$1" 2>/dev/null || { window_gone=1; return 0; }
  return 1
}

wait_for_window() {
  window_gone=0
  bench_wait_until window_shown_or_gone "$1" && [ "$window_gone" -eq 0 ] && return 0
  echo "the main window did not show"; cat "$bench_scratch/app.log"; exit 1
}

close_window() {
  local window
  window="$(xdotool search --all --onlyvisible --pid "$1" --name '^Zelkor Pro$' | head -n1)"
  python3 "$here/screenshots/x11-close-window.py" "$window"
}

launch
wait_for_window "$app_pid"
sleep 1
if docked_icon "$app_pid" >/dev/null; then echo "FAIL: an icon docked with no tray host running"; exit 1; fi

bench_spawn trayer --edge top --align right --widthtype request --height 36
trayer_pid="${bench_pids[-1]}"
icon=""
icon_docked() { icon="$(docked_icon "$app_pid" || true)"; [ -n "$icon" ]; }
bench_wait_until icon_docked || true
[ -n "$icon" ] || { echo "FAIL: the tray host that started after the application never got the icon"; exit 1; }
echo "icon docked after the tray host started: window $icon"

close_window "$app_pid"
sleep 2
kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: closing the window quit although the icon is docked"; exit 1; }
echo "closing the window kept the application in the tray"
kill "$app_pid"
bench_wait_gone "$app_pid" || true

# With the tray host gone for good, a new launch has no icon and its window quits it.
kill -TERM -- "-$trayer_pid" 2>/dev/null || true
bench_wait_gone "$trayer_pid" || true
launch
wait_for_window "$app_pid"
close_window "$app_pid"
bench_wait_gone "$app_pid" || true
if kill -0 "$app_pid" 2>/dev/null; then echo "FAIL: without a tray host closing the window did not quit"; exit 1; fi
echo "without a tray host closing the window quit the application"
