#!/usr/bin/env bash
# Quit while work runs on the application's pools, one of these in turn each round:
#   scan       the deep clean scanning a home of many files, the disk explorer walking it,
#              and the CPU benchmark started just before;
#   probes     the speed test's server picker measuring every server of the catalogue, a
#              probe of a server that does not answer waiting seconds for each request.
# The end comes one of two ways:
#   term     TERM, as a logout or `kill` sends it: the application leaves with status 0;
#   display  the X server dies under it (KILL): Qt ends the program from inside its event
#            loop, and the application ends its run as a quit does before leaving with
#            status 1, the status of a lost display.
# Either way it leaves through its own teardown every time: its work stopped in time (no
# leaving early with work still running, which skips the teardown and the leak check), no
# crash of a worker that outlived what it used, the one-instance socket released, and
# under the sanitizers no report (scripts/test --sanitize collects the reports a child
# writes).
# The real application on Xvfb with the trayer tray host, `rounds` times (20).
# Usage: quit-while-working.sh <zelkor-pro binary> [rounds] [term | display]. Exits 77
# (skipped) without Xvfb, trayer, xdotool or dbus-run-session.
set -euo pipefail
app="$1"
rounds="${2:-20}"
how="${3:-term}"
case "$how" in
  term) expected=0 ;;
  display) expected=1 ;;
  *) echo "usage: quit-while-working.sh <zelkor-pro binary> [rounds] [term | display]"; exit 2 ;;
esac
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export QT_QPA_PLATFORM=xcb
source "$here/../../bench/lib-proc-cost.sh"
bench_skip_without_session_tools
trap 'bench_cleanup; rm -rf "$tree"' EXIT

# A home's worth of folders and small files for the walk and the scan to be busy with,
# made once and linked into each round's private home.
tree="$(mktemp -d)"
python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
for top in ("cache/app%d", "Documents/project%d"):
    for i in range(60):
        folder = os.path.join(root, top % i)
        for j in range(8):
            sub = os.path.join(folder, "part%d" % j)
            os.makedirs(sub)
            for k in range(30):
                with open(os.path.join(sub, "file%d" % k), "wb") as f:
                    f.write(b"x" * (k * 97))
PY

# The clicks on the default 1260 x 740 window that start each work; each waits until the
# window shows what it started.
works=(
  # Storage & Cleaning (its deep clean scans on arrival), its Disk Analysis tab (the walk
  # of the home), then Benchmarks and its CPU card (the run starts on its pool).
  "scan:130 110:858 26:130 234:577 215"
  # Benchmarks, its Speed Test tab and the server card's picker (a probe for each server).
  "probes:130 234:836 26:700 725"
)

status=0
for round in $(seq "$rounds"); do
  work="${works[(round - 1) % ${#works[@]}]}"
  IFS=: read -r -a spots <<<"$work"
  name="${spots[0]}"
  bench_make_home
  cp -al "$tree/Documents" "$bench_scratch/home/Documents"
  cp -al "$tree/cache/." "$bench_scratch/cache/"
  bench_start_tray_session "$app" || { status=1; break; }
  window="$(bench_main_window "$bench_app_pid")"
  [ -n "$window" ] || { echo "FAIL: the main window did not show (round $round)"; status=1; break; }
  for spot in "${spots[@]:1}"; do
    read -r x y <<<"$spot"
    bench_click_that_shows "$window" "$x" "$y" 740 || { echo "FAIL: round $round ($name)"; status=1; break; }
  done
  [ "$status" -eq 0 ] || break
  if [ "$how" = term ]; then
    kill -TERM "$bench_app_pid"
  else
    # The first process started is the X server (bench_start_tray_session); the shell's
    # notice of its death is no news here.
    { kill -KILL "${bench_pids[0]}"; wait "${bench_pids[0]}"; } 2>/dev/null || true
  fi
  # dbus-run-session leaves with the application's own status.
  session="${bench_pids[-1]}"
  code=0
  wait "$session" || code=$?
  if [ "$code" -ne "$expected" ]; then
    echo "FAIL: round $round: the application left with status $code ($how, $name), not $expected"
    tail -n 40 "$bench_scratch/app.log"
    status=1
  elif grep -q "leaving with work still running" "$bench_scratch/app.log"; then
    echo "FAIL: round $round: the application's work did not stop at the end of its run ($how, $name)"
    tail -n 40 "$bench_scratch/app.log"
    status=1
  elif [ -e "$bench_scratch/runtime/zelkor-pro.socket" ]; then
    echo "FAIL: round $round: the application left its one-instance socket behind ($how, $name)"
    tail -n 40 "$bench_scratch/app.log"
    status=1
  elif [ "$how" = display ] && ! grep -q "the display is gone" "$bench_scratch/app.log"; then
    echo "FAIL: round $round: the application did not end its run when the display went ($name)"
    tail -n 40 "$bench_scratch/app.log"
    status=1
  fi
  bench_cleanup
  bench_pids=()
  bench_scratch=""
  unset DISPLAY
  [ "$status" -eq 0 ] || break
done
[ "$status" -eq 0 ] && echo "quit while working ($how): $rounds of $rounds rounds left cleanly"
exit "$status"
