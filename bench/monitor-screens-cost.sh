#!/usr/bin/env bash
# What the monitor domain costs as a user runs it, beside the tools people compare it
# with, each in the same run and over the same window (default 30 s, for the tray 120 s,
# after a 8 s settle):
#   shown      the main window on the overview, on Xvfb (whose only OpenGL is Mesa's
#              CPU rasteriser, as on every VM), beside `htop -d 10`;  goal <= 2x htop
#   offscreen  the same domain with QT_QPA_PLATFORM=offscreen, beside `htop -d 10`;
#              goal <= 0.5x htop
#   tray       Xvfb with the trayer tray host, the main window closed as soon as it
#              maps, beside `top -d 5`;  goal <= 0.5x top and a resident size of at
#              most 120 MiB
#   tray-late  the same, the window closed late: after a walk through every domain and
#              the monitor's inspector, check-up and sensors screens (bench_visit_screens)
#   tray-minimised
#              the same, the window minimised as soon as it maps instead of closed: it
#              stays on the desktop as an icon, unmapped; goal <= 0.5x top
#   tray-visited
#              the walk of tray-late, then the window minimised instead of closed: what
#              the screens visited and now hidden keep; goal <= 0.5x top and <= 130 MiB
# The resident size goals: <= 120 MiB with the window closed (tray, tray-late), <= 130 MiB
# minimised after the walk (tray-visited).
# In the tray scenarios the GUI thread's wake-ups are counted over the window: more
# than 5 a second means something still animates or times for the hidden window, and
# the run ends in failure.
#   network    offscreen, the application switched to the system inspector's network
#              table (bench_shown_screen_app: the same start, then that screen;
#              its traffic sample reads every process's descriptors), beside
#              `htop -d 10`; goal <= 0.8x htop. Not in the default set: run it with a
#              population, e.g. ZELKOR_BENCH_POPULATION=2000:1 ... network
#   memory     the same on the inspector's memory table
#   network-shown, memory-shown
#              the same two with the window shown on Xvfb (software GL), as a user
#              sees them; goal <= 0.8x htop. These also give the frames per second the
#              window drew over the window of measure (samples arriving, no process
#              starting or ending), and the longest step of the GUI thread (from a wake
#              of its event loop to its next wait) of each second: the longest and the
#              median of those over the window. With ZELKOR_BENCH_FILTER_KEYS=WORD the
#              inspector's filter is typed into meanwhile (see bench_shown_screen_app),
#              and each key's times are summed up: to its answer in the table, to the
#              frame that draws it, and the key event's own handling.
#   overview-shown, popover-shown
#              the same for the monitor domain's overview, and for the tray's panel
#              opened with the main window closed (trayer as the tray host); goal
#              <= 0.8x htop, with the frames per second.
# CPU is the process's own time, so the machine's load does not enter, given two ways:
# user + system time of all threads from /proc/PID/stat, counted in clock ticks of 10 ms
# (one tick over 30 s is 0.033 %, the size of the tray's whole figure), and exactly: the
# process's CPU clock, the scheduler's run time in nanoseconds of all its threads, those
# that end during the window included. Both sides are read the same way at the same
# moments; the goal is judged on the exact figures. RSS is the resident size at the end
# of the window. Each scenario runs ZELKOR_BENCH_ROUNDS times (default 3); the summary
# gives the minimum and the median. ZELKOR_BENCH_WINDOW sets the window of every
# scenario, ZELKOR_BENCH_TRAY_WINDOW the tray's alone. ZELKOR_BENCH_BACKEND=opengl makes the application keep
# Qt Quick's OpenGL renderer (what it drew with before it learnt to choose), for
# comparison. Usage: bench/monitor-screens-cost.sh [build dir] [scenario...]
# htop and top read every process each refresh (htop every thread as well), so their
# cost grows with the process table while the drawing of our screens does not: on a
# bare VM with a hundred processes htop is at its cheapest. ZELKOR_BENCH_POPULATION=P:T
# adds P idle processes of T threads each for the whole run (bench_idle_population,
# blocked in pause(), no CPU after start-up), e.g. 300:5 for a desktop session with a
# browser open (about 400 processes and 1,700 threads in all); the header gives the
# machine's process and thread counts either way.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
shift || true
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(shown offscreen tray tray-late tray-minimised)
window="${ZELKOR_BENCH_WINDOW:-30}"
# The tray's figures are a few hundredths of a percent: a longer window gives them
# more digits.
tray_window="${ZELKOR_BENCH_TRAY_WINDOW:-${ZELKOR_BENCH_WINDOW:-120}}"
settle="${ZELKOR_BENCH_SETTLE:-8}"
rounds="${ZELKOR_BENCH_ROUNDS:-3}"

source "$here/bench/lib-proc-cost.sh"
# htop and script(1) are only needed here, so the script brings them itself.
bench_need htop htop
bench_need script bsdutils
command -v top >/dev/null || { echo "top (procps) is needed"; exit 1; }
app="$(bench_app "$build")"
screen_app=""
for scenario in "${scenarios[@]}"; do
  if [[ "$scenario" == network* || "$scenario" == memory* || "$scenario" == overview* || "$scenario" == popover* ]]; then
    screen_app="$(bench_built "$build" bench/bench_shown_screen_app bench_shown_screen_app)"
  fi
done
extra_env=()
[ "${ZELKOR_BENCH_BACKEND:-}" = "opengl" ] && extra_env=(QSG_RHI_BACKEND=opengl)

# A terminal program as a user runs it: in a terminal of 120 x 40 (script(1) gives
# it one); sets peer_pid to the program itself, not to the wrapper.
start_in_terminal() {
  bench_spawn env TERM=xterm-256color HOME="$bench_scratch/home" script -qfec "stty cols 120 rows 40; exec $1" \
    /dev/null >/dev/null 2>&1 </dev/null
  local wrapper="${bench_pids[-1]}"
  for _ in $(seq 50); do
    peer_pid="$(pgrep -P "$wrapper" -x "${1%% *}" | head -n1 || true)"
    [ -n "$peer_pid" ] && return 0
    sleep 0.1
  done
  echo "${1%% *} did not start"
  return 1
}


# The application (or the program given) in a D-Bus session of its own on $DISPLAY;
# sets app_pid to the program itself, not to dbus-run-session (empty when it did not
# start).
start_in_session() {
  local program="${1:-$app}" name
  name="$(basename "$program")"
  bench_spawn env "${bench_app_env[@]}" "${extra_env[@]}" dbus-run-session -- "$program" >"$bench_scratch/app.log" 2>&1
  app_pid=""
  for _ in $(seq 100); do
    app_pid="$(pgrep -P "${bench_pids[-1]}" -x "${name:0:15}" || true)"
    [ -n "$app_pid" ] && return 0
    sleep 0.2
  done
}

# Waits until the screen program says its screen shows; clears app_pid otherwise.
wait_for_screen() {
  for _ in $(seq 150); do
    grep -q "screen shown" "$bench_scratch/app.log" && return 0
    sleep 0.2
  done
  echo "the screen did not show"
  app_pid=""
}

# The frames the screen program has reported drawing so far (0 before its first report).
frames_so_far() {
  { grep -o '^frames [0-9]*' "$bench_scratch/app.log" || true; } | tail -n1 | awk '{ print $2 + 0 } END { if (NR == 0) print 0 }'
}

# How many seconds' "step" reports the screen program has printed so far.
steps_so_far() {
  { grep -c '^step ' "$bench_scratch/app.log" || true; } | tail -n1
}

# The longest and the median of the screen program's longest GUI-thread step of each
# second, for the reports after the first `$1` up to the `$2`-th, in ms: "max median" of
# the steps' wall time (field 2), or of the thread's processor time in them with `$3` = 3.
steps_between() {
  grep '^step ' "$bench_scratch/app.log" | awk -v a="$1" -v b="$2" -v f="${3:-2}" 'NR > a && NR <= b { print $f }' |
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) { print "- -"; exit }
           m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f\n", v[NR], m }'
}

# How many keys the screen program has reported handling so far.
keys_so_far() {
  { grep -c '^key ' "$bench_scratch/app.log" || true; } | tail -n1
}

# The median and the longest of the screen program's filter keys after the first `$1` up
# to the `$2`-th, in ms, of field `$3`: 2 the key to the first frame drawn after its
# answer stood in the table, 3 the key to that answer, 4 the GUI thread's handling of
# the key event itself.
keys_between() {
  grep '^key ' "$bench_scratch/app.log" | awk -v a="$1" -v b="$2" -v f="$3" 'NR > a && NR <= b { print $f }' |
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) { print "- - 0"; exit }
           m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f %d\n", m, v[NR], NR }'
}

# One round of a scenario; appends "scenario app_cpu_percent peer_cpu_percent rss_mib
# app_exact_percent peer_exact_percent" to $results.
run_round() {
  local scenario="$1" app_pid peer span="$window"
  case "$scenario" in tray*) span="$tray_window" ;; esac
  bench_make_home
  case "$scenario" in
    shown)
      bench_start_xvfb
      start_in_session
      peer="htop -d 10"
      ;;
    offscreen)
      bench_spawn env "${bench_app_env[@]}" "${extra_env[@]}" QT_QPA_PLATFORM=offscreen "$app" \
        >"$bench_scratch/app.log" 2>&1
      app_pid="${bench_pids[-1]}"
      peer="htop -d 10"
      ;;
    network | memory)
      bench_spawn env "${bench_app_env[@]}" "${extra_env[@]}" QT_QPA_PLATFORM=offscreen \
        ZELKOR_BENCH_INSPECTOR_DOMAIN="$([ "$scenario" = memory ] && echo Memory || echo Network)" "$screen_app" \
        >"$bench_scratch/app.log" 2>&1
      app_pid="${bench_pids[-1]}"
      wait_for_screen
      peer="htop -d 10"
      ;;
    network-shown | memory-shown)
      bench_start_xvfb
      export ZELKOR_BENCH_INSPECTOR_DOMAIN
      ZELKOR_BENCH_INSPECTOR_DOMAIN="$([ "$scenario" = memory-shown ] && echo Memory || echo Network)"
      start_in_session "$screen_app"
      unset ZELKOR_BENCH_INSPECTOR_DOMAIN
      [ -z "$app_pid" ] || wait_for_screen
      peer="htop -d 10"
      ;;
    overview-shown | popover-shown)
      bench_start_xvfb
      if [ "$scenario" = popover-shown ]; then
        bench_spawn trayer --edge top --align right --widthtype request --height 36 >/dev/null 2>&1
        sleep 1
      fi
      export ZELKOR_BENCH_SCREEN="${scenario%-shown}"
      start_in_session "$screen_app"
      unset ZELKOR_BENCH_SCREEN
      [ -z "$app_pid" ] || wait_for_screen
      peer="htop -d 10"
      ;;
    tray | tray-late | tray-minimised | tray-visited)
      bench_start_xvfb
      bench_spawn trayer --edge top --align right --widthtype request --height 36 >/dev/null 2>&1
      sleep 1
      start_in_session
      if [ -n "$app_pid" ]; then
        case "$scenario" in
          tray) bench_close_main_window "$app_pid" >/dev/null ;;
          tray-minimised) bench_close_main_window "$app_pid" 0 minimise >/dev/null ;;
          tray-visited)
            bench_close_main_window "$app_pid" visit minimise || { echo "the screens walk failed"; return 1; } ;;
          *) bench_close_main_window "$app_pid" visit || { echo "the screens walk failed"; return 1; } ;;
        esac
      fi
      peer="top -d 5"
      ;;
  esac
  [ -n "$app_pid" ] || { echo "the application did not start"; cat "$bench_scratch/app.log"; return 1; }
  start_in_terminal "$peer"
  sleep "$settle"
  kill -0 "$app_pid" 2>/dev/null || { echo "the application ended:"; cat "$bench_scratch/app.log"; return 1; }
  # Ticks and exact clocks of both processes, one right after the other at each end.
  local a0 a1 p0 p1 ea0 ea1 ep0 ep1 w0 w1
  a0=$(bench_cpu_seconds "$app_pid"); p0=$(bench_cpu_seconds "$peer_pid")
  { read -r ea0; read -r ep0; } < <(bench_exact_seconds "$app_pid" "$peer_pid")
  w0=$(bench_gui_wakeups "$app_pid")
  local f0 f1 s0 s1 k0 k1
  f0=$(frames_so_far); s0=$(steps_so_far); k0=$(keys_so_far)
  sleep "$span"
  f1=$(frames_so_far); s1=$(steps_so_far); k1=$(keys_so_far)
  a1=$(bench_cpu_seconds "$app_pid"); p1=$(bench_cpu_seconds "$peer_pid")
  { read -r ea1; read -r ep1; } < <(bench_exact_seconds "$app_pid" "$peer_pid")
  w1=$(bench_gui_wakeups "$app_pid")
  local wakeups
  wakeups=$(awk -v a="$w0" -v b="$w1" -v w="$span" 'BEGIN { printf "%.1f", (b - a) / w }')
  echo "            GUI thread: $wakeups wake-ups/s"
  case "$scenario" in
    *-shown) awk -v a="$f0" -v b="$f1" -v w="$span" 'BEGIN { printf "            window: %.2f frames/s\n", (b - a) / w }'
             read -r step_max step_median < <(steps_between "$s0" "$s1")
             read -r cpu_max cpu_median < <(steps_between "$s0" "$s1" 3)
             echo "            GUI thread's longest step of each second: ${step_max} ms at most, ${step_median} ms median" \
               "(its processor time in them: ${cpu_max} ms at most, ${cpu_median} ms median)"
             if [ -n "${ZELKOR_BENCH_FILTER_KEYS:-}" ]; then
               local drawn_median drawn_max answer_median answer_max handled_median handled_max count
               read -r drawn_median drawn_max count < <(keys_between "$k0" "$k1" 2)
               read -r answer_median answer_max _ < <(keys_between "$k0" "$k1" 3)
               read -r handled_median handled_max _ < <(keys_between "$k0" "$k1" 4)
               echo "            filter keys ($count): answer in the table ${answer_median} ms median, ${answer_max} ms at most;" \
                 "drawn ${drawn_median} ms median, ${drawn_max} ms at most; the key event itself ${handled_median} ms median," \
                 "${handled_max} ms at most"
             fi ;;
  esac
  case "$scenario" in
    tray*) if awk -v x="$wakeups" 'BEGIN { exit !(x > 5) }'; then
             echo "            FAIL: the GUI thread wakes more than 5 times a second with the window unseen"
             restless=1
           fi ;;
  esac
  local rss renderer
  rss=$(bench_rss_mib "$app_pid")
  local anon file shmem
  read -r anon file shmem < <(bench_rss_parts_mib "$app_pid")
  echo "            resident: ${anon} MiB anonymous, ${file} MiB of files, ${shmem} MiB shared"
  renderer="$(grep -o "software renderer" "$bench_scratch/app.log" | head -n1 || true)"
  share() { awk -v x="$1" -v y="$2" -v w="$span" 'BEGIN { print 100 * (y - x) / w }'; }
  local a p ea ep
  a=$(share "$a0" "$a1"); p=$(share "$p0" "$p1"); ea=$(share "$ea0" "$ea1"); ep=$(share "$ep0" "$ep1")
  awk -v s="$scenario" -v a="$a" -v p="$p" -v ea="$ea" -v ep="$ep" -v r="$rss" -v span="$span" \
    -v peer="$peer" -v drawn="${renderer:-OpenGL or offscreen}" \
    'BEGIN { printf "  %-9s zelkor-pro %6.2f %%  %-10s %6.2f %%  ratio %5.2f  RSS %6.1f MiB  (%s)  exact %.4f %% vs %.4f %%, ratio %.2f over %d s\n",
             s, a, peer, p, (p > 0 ? a / p : 0), r, drawn, ea, ep, (ep > 0 ? ea / ep : 0), span }'
  echo "$scenario $a $p $rss $ea $ep" >>"$results"
  bench_cleanup
  bench_pids=()
  bench_scratch=""
  unset DISPLAY
}

for tool in Xvfb trayer xdotool dbus-run-session python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs it)"; exit 1; }
done
results="$(mktemp)"
restless=0
population_pid=""
end_population() {
  [ -n "$population_pid" ] || return 0
  kill -TERM "$population_pid" 2>/dev/null || true
  population_pid=""
}
trap 'bench_cleanup; end_population; rm -f "$results"' EXIT
trap 'exit 130' INT TERM
if [ -n "${ZELKOR_BENCH_POPULATION:-}" ]; then
  case "$ZELKOR_BENCH_POPULATION" in
    [0-9]*:[0-9]*) ;;
    *) echo "ZELKOR_BENCH_POPULATION is PROCESSES:THREADS, e.g. 300:5"; exit 2 ;;
  esac
  population="$(bench_built "$build" bench/bench_idle_population bench_idle_population)"
  # Started from a subshell, so it is no child of this shell: each round's cleanup
  # waits for the shell's children, and the population lives across the rounds.
  population_pid="$( ("$population" "${ZELKOR_BENCH_POPULATION%%:*}" "${ZELKOR_BENCH_POPULATION##*:}" \
    >/dev/null 2>&1 </dev/null & echo $!) )"
  sleep 2
  kill -0 "$population_pid" 2>/dev/null || { echo "the idle population did not start"; exit 1; }
fi
machine_processes=$( (find /proc -maxdepth 1 -name "[0-9]*" 2>/dev/null || true) | wc -l)
machine_threads=$( (find /proc/[0-9]*/task -maxdepth 1 -mindepth 1 2>/dev/null || true) | wc -l)
echo "Window ${window} s (tray ${tray_window} s) after ${settle} s, ${rounds} rounds, $(nproc) CPUs, load average $(bench_load_average)" \
  "${ZELKOR_BENCH_BACKEND:+(backend: $ZELKOR_BENCH_BACKEND)}"
echo "Machine: ${machine_processes} processes, ${machine_threads} threads" \
  "${ZELKOR_BENCH_POPULATION:+(with an idle population of $ZELKOR_BENCH_POPULATION)}"
for scenario in "${scenarios[@]}"; do
  for round in $(seq "$rounds"); do
    echo "round $round:"
    run_round "$scenario"
  done
done

# Per scenario: the minimum and the median of the application's share, of the peer's,
# of their ratio and of the resident size, tick-based then exact, and whether the goal
# is met at the median of the exact ratio.
echo "summary (min / median over $rounds rounds):"
for scenario in "${scenarios[@]}"; do
  awk -v s="$scenario" '
    function median(v, n,   i, j, t) {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    function minimum(v, n,   i, m) { m = v[1]; for (i = 2; i <= n; i++) if (v[i] < m) m = v[i]; return m }
    $1 == s { n++; a[n] = $2; p[n] = $3; r[n] = ($3 > 0 ? $2 / $3 : 0); m[n] = $4
              ea[n] = $5; ep[n] = $6; er[n] = ($6 > 0 ? $5 / $6 : 0) }
    END {
      if (n == 0) exit
      limit = (s == "shown") ? 2 : (s ~ /^(network|memory|overview|popover)/) ? 0.8 : 0.5
      tray = (s ~ /^tray/)
      # A minimised window keeps what it drew, as on any desktop: right after it maps
      # there is no goal; after the walk the hidden screens must have let go.
      closed = (s == "tray" || s == "tray-late")
      goal = closed ? 120 : (s == "tray-visited") ? 130 : 0
      peer = tray ? "top -d 5" : "htop -d 10"
      ratio = median(r, n); rss = median(m, n); exact = median(er, n)
      met = exact <= limit && (!goal || rss <= goal)
      printf "  %-9s zelkor-pro %5.2f / %5.2f %%   %-10s %5.2f / %5.2f %%   ratio %4.2f / %4.2f (goal <= %.1f%s)   RSS %5.1f / %5.1f MiB   exact %.4f / %.4f %% vs %.4f / %.4f %%, ratio %4.2f / %4.2f -> %s\n",
        s, minimum(a, n), median(a, n), peer, minimum(p, n), median(p, n), minimum(r, n), ratio, limit,
        (goal ? sprintf(", <= %d MiB", goal) : ""), minimum(m, n), rss, minimum(ea, n), median(ea, n), minimum(ep, n),
        median(ep, n), minimum(er, n), exact, met ? "met" : "not met"
    }' "$results"
done
[ "$restless" -eq 0 ]
