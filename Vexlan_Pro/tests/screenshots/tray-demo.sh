#!/usr/bin/env bash
# The tray as a user sees it: Xvfb with the trayer tray host, the application started
# in a home of its own, then whole-screen shots (import -window root) of the docked
# readout, of the readout a few seconds later, after the main window was closed (the
# icon and the background work stay), and after a click on the icon (the panel opens
# next to it). Usage: tray-demo.sh <zelkor-pro binary> <output folder>
set -euo pipefail
app="$1"
out="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mkdir -p "$out"
display=":$((90 + RANDOM % 100))"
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
trayer --edge top --align right --widthtype request --height 36 --SetDockType true --SetPartialStrut true \
  --transparent true --alpha 0 --tint 0x2a2a30 --expand true --iconspacing 4 >/dev/null 2>&1 &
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
sleep 8
import -window root "$out/screen-1-started.png"
sleep 6
import -window root "$out/screen-2-later.png"

main="$(xdotool search --onlyvisible --name '^Zelkor Pro$' | head -n1 || true)"
[ -n "$main" ] || main="$(xdotool search --onlyvisible --pid "$app_pid" | head -n1)"
python3 "$here/x11-close-window.py" "$main"
sleep 4
kill -0 "$app_pid" || { echo "closing the main window ended the application"; cat "$scratch/app.log"; exit 1; }
import -window root "$out/screen-3-window-closed.png"

# The docked icon is the application's small window embedded in trayer's panel.
icon=""
for w in $(xdotool search --pid "$app_pid" 2>/dev/null); do
  xdotool getwindowgeometry "$w" >/dev/null 2>&1 || continue
  eval "$(xdotool getwindowgeometry --shell "$w")"
  echo "window $w ${WIDTH}x$HEIGHT at $X,$Y"
  if [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ]; then icon="$w"; break; fi
done
[ -n "$icon" ] || { echo "no docked icon found"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$icon")"
echo "icon at $X,$Y ${WIDTH}x$HEIGHT"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
sleep 3
import -window root "$out/screen-4-panel.png"
echo "threads: $(ls /proc/$app_pid/task | wc -l); alive after closing the window: yes"
grep -v '^$' "$scratch/app.log" | tail -n 20 || true
