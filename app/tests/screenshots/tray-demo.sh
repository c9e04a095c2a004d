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
source "$here/../../../bench/lib-proc-cost.sh"
mkdir -p "$out"
trap bench_cleanup EXIT
bench_make_home
bench_start_tray_session "$app" --SetDockType true --SetPartialStrut true --transparent true --alpha 0 \
  --tint 0x2a2a30 --expand true --iconspacing 4
app_pid="$bench_app_pid"
sleep 8
import -window root "$out/screen-1-started.png"
sleep 6
import -window root "$out/screen-2-later.png"

bench_close_main_window "$app_pid"
sleep 4
kill -0 "$app_pid" || { echo "closing the main window ended the application"; cat "$bench_scratch/app.log"; exit 1; }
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
grep -v '^$' "$bench_scratch/app.log" | tail -n 20 || true
