# Shared parts of the bench scripts that run the application or a tool and measure
# what it costs. Sourced (bash), never run on its own. Everything here is a function
# or a variable with the `bench_` prefix; nothing runs on source.

# The CPU time of a process (user + system of all its threads, in seconds) from its
# stat line; the fields are counted after the last ")" because the name may hold spaces.
# Being the process's own time, it does not depend on what else the machine runs.
bench_cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.3f", ($12 + $13) / hz }' "/proc/$1/stat"
}

# The time all live threads of a process have run on a CPU, in seconds, from the
# scheduler's own accounting (schedstat, nanoseconds). Unlike utime + stime, which charge
# a whole clock tick to whatever runs when the tick fires, this is exact, so a process
# that wakes briefly many times a second is neither over- nor under-counted. Threads that
# ended are no longer counted.
bench_run_seconds() {
  cat "/proc/$1/task"/*/schedstat 2>/dev/null | awk '{ ns += $1 } END { printf "%.4f", ns / 1e9 }'
}

# The exact CPU time of whole processes in seconds (nanosecond resolution), one line
# per pid given, all read at the same moment: the kernel's CPU clock of each process
# (clock_getcpuclockid), the scheduler's run time summed over all its threads, those
# that ended before the reading included. utime + stime in stat count whole clock ticks
# (10 ms: one tick over 30 s is 0.033 %), too coarse for a process that only wakes now
# and then; schedstat summed over the live threads is exact but loses every thread
# that ends. A pid that is gone prints "-".
bench_exact_seconds() {
  python3 - "$@" <<'PY'
import sys, time
for arg in sys.argv[1:]:
    pid = int(arg)
    try:
        # The clock id of a process's CPU clock is ~pid << 3 | CPUCLOCK_SCHED.
        print("%.9f" % (time.clock_gettime_ns((~pid << 3) | 2) / 1e9))
    except OSError:
        print("-")
PY
}

# The resident memory of a process in MiB.
bench_rss_mib() {
  awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"
}

# The resident memory of a process in MiB by kind: "anon file shmem" (heap and stacks;
# pages of mapped files, the libraries' code among them; shared memory such as X images).
bench_rss_parts_mib() {
  awk '/^RssAnon:/ { a = $2 } /^RssFile:/ { f = $2 } /^RssShmem:/ { s = $2 }
       END { printf "%.1f %.1f %.1f\n", a / 1024, f / 1024, s / 1024 }' "/proc/$1/status"
}

# The machine's 1, 5 and 15 minute load averages, for printing beside a figure.
bench_load_average() {
  awk '{ printf "%s %s %s", $1, $2, $3 }' /proc/loadavg
}

# One line per thread of a process: "tid ticks run_ns wakeups name". ticks are utime +
# stime (what top shows; the kernel charges a whole clock tick to the thread it finds
# running, so short timer wake-ups can weigh more than they run), run_ns the scheduler's
# exact time on a CPU (schedstat), wakeups the voluntary context switches.
bench_thread_ticks() {
  local task
  for task in "/proc/$1/task"/*; do
    [ -r "$task/stat" ] || continue
    awk -v tid="${task##*/}" '
      FILENAME ~ /schedstat$/ { run = $1; next }
      FILENAME ~ /status$/ { if ($1 == "voluntary_ctxt_switches:") wakeups = $2; next }
      { name = $0; sub(/^[^(]*\(/, "", name); sub(/\) [^)]*$/, "", name); gsub(/ /, "_", name)
        sub(/.*\) /, ""); ticks = $12 + $13 }
      END { printf "%s %d %.0f %d %s\n", tid, ticks, run, wakeups, name }' "$task/stat" "$task/schedstat" "$task/status" \
      2>/dev/null || true
  done
}

# What each thread used between two bench_thread_ticks listings over `window` seconds,
# busiest first: utime + stime and the exact run time as shares of one core, and the
# wake-ups per second. Threads that ended in between are left out; threads started in
# between count from 0; the line "all threads" sums the rows. The main thread is the
# one whose id is the process id. Given the process's exact CPU seconds at both ends
# (bench_exact_seconds), two more lines tell what the threads that ended in the window
# ran and what the whole process ran (its CPU clock).
# Usage: bench_thread_report before.txt after.txt window pid [exact_before exact_after]
bench_thread_report() {
  local rows
  rows="$(awk -v hz="$(getconf CLK_TCK)" -v w="$3" -v pid="$4" '
    FNR == NR { ticks[$1] = $2; run[$1] = $3; wakes[$1] = $4; next }
    {
      t = ($2 - ticks[$1]) / hz; r = ($3 - run[$1]) / 1e9; k = $4 - wakes[$1]
      if (t <= 0 && r <= 0.0005 && k <= 0) next
      printf "%8.3f %% %8.3f %% %7.2f/s  %-7s %s%s\n", 100 * t / w, 100 * r / w, k / w, $1, $5, $1 == pid ? " (main)" : ""
    }' "$1" "$2")"
  echo "  utime+stime   run time   wake-ups  thread"
  [ -n "$rows" ] && sort -k1,1 -rn -s <<<"$rows"
  awk '{ t += $1; r += $3; k += $5 } END { printf "%8.3f %% %8.3f %% %7.2f/s  all threads\n", t, r, k }' <<<"$rows"
  if [ $# -ge 6 ] && [ "$5" != "-" ] && [ "$6" != "-" ]; then
    # From the nanosecond counts of every thread, not from the rounded rows above.
    awk -v w="$3" -v e0="$5" -v e1="$6" 'FNR == NR { run[$1] = $3; next } { r += ($3 - run[$1]) / 1e9 }
      END { whole = 100 * (e1 - e0) / w; ended = whole - 100 * r / w; if (ended < 0) ended = 0
            printf "       -   %8.3f %%        -   threads that ended in the window\n", ended
            printf "       -   %8.3f %%        -   the whole process (its CPU clock)\n", whole }' "$1" "$2"
  fi
}

# The folders of a private home under $bench_scratch, so that neither the user's
# settings nor a running instance take part; bench_app_env holds the environment
# that points the application at them. Sets bench_scratch (removed by bench_cleanup).
bench_make_home() {
  bench_scratch="$(mktemp -d)"
  chmod 700 "$bench_scratch"
  mkdir -p "$bench_scratch/home" "$bench_scratch/config" "$bench_scratch/data" "$bench_scratch/cache" \
    "$bench_scratch/runtime"
  chmod 700 "$bench_scratch/runtime"
  bench_app_env=(HOME="$bench_scratch/home" XDG_CONFIG_HOME="$bench_scratch/config"
    XDG_DATA_HOME="$bench_scratch/data" XDG_CACHE_HOME="$bench_scratch/cache"
    XDG_RUNTIME_DIR="$bench_scratch/runtime")
}

# Processes started through bench_spawn end with the script (trap bench_cleanup EXIT).
# Each starts in a process group of its own, so that what it starts in turn (the
# session's dbus-daemon, the services that bus activates: portals, gvfsd, at-spi) ends
# with it; services that leave the group still carry the private home's folders in
# their environment, and are found by them.
bench_pids=()
bench_scratch=""
bench_spawn() {
  setsid "$@" &
  bench_pids+=($!)
}
# The processes whose environment names the private home (bench_make_home).
bench_scratch_processes() {
  [ -n "$bench_scratch" ] || return 0
  # One grep over every environment: a pipeline per process took seconds on a loaded
  # machine, twice in every cleanup.
  local environ pid
  for environ in $(grep -laF "=$bench_scratch/" /proc/[0-9]*/environ 2>/dev/null); do
    pid="${environ#/proc/}"; pid="${pid%/environ}"
    [ "$pid" = "$$" ] || echo "$pid"
  done
  return 0
}
# How long a process may take to leave after TERM before it counts as hung and gets
# KILL. Only a hang reaches it: a process ending on a loaded machine, a sanitized one
# writing its report, must be let finish, or the report is cut.
bench_hang_seconds="${ZELKOR_HANG_SECONDS:-600}"

# Waits until none of the processes and process groups named ("pid" or "-pgid") is
# left, or the hang bound passes; returns 1 when some were still there.
bench_wait_gone() {
  local deadline=$((SECONDS + bench_hang_seconds)) target left
  while :; do
    left=0
    for target in "$@"; do kill -0 -- "$target" 2>/dev/null && { left=1; break; }; done
    [ "$left" -eq 0 ] && return 0
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# Runs the command until it succeeds, or the hang bound passes; returns 1 then.
bench_wait_until() {
  local deadline=$((SECONDS + bench_hang_seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

bench_cleanup() {
  local pid mount i target targets
  # Last started first, each waited for before the next, the group's grandchildren too:
  # the application ends while its X server and tray host are still there, and leaves
  # through its quit with its own status (an X server that went first ends it as a lost
  # display, status 1). KILL is only for what is still there at the hang bound.
  for ((i = ${#bench_pids[@]} - 1; i >= 0; i--)); do
    pid="${bench_pids[i]}"
    if kill -TERM -- "-$pid" 2>/dev/null; then target="-$pid"; elif kill "$pid" 2>/dev/null; then target="$pid"; else continue; fi
    bench_wait_gone "$target" ||
      echo "bench_cleanup: still running ${bench_hang_seconds} s after TERM, killed: $target" >&2
  done
  targets=()
  for pid in $(bench_scratch_processes); do kill -TERM "$pid" 2>/dev/null && targets+=("$pid"); done
  if [ ${#targets[@]} -gt 0 ] && ! bench_wait_gone "${targets[@]}"; then
    echo "bench_cleanup: still running ${bench_hang_seconds} s after TERM, killed: ${targets[*]}" >&2
  fi
  for pid in "${bench_pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
  for pid in $(bench_scratch_processes); do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "$bench_scratch" ]; then
    # gvfsd-fuse mounts the session's virtual file systems below $XDG_RUNTIME_DIR; what
    # is still mounted below the private home is unmounted before the folder goes.
    awk -v root="$bench_scratch/" 'index($2, root) == 1 { print $2 }' /proc/self/mounts | sort -r |
      while read -r mount; do
        fusermount -u "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true
      done
    rm -rf "$bench_scratch"
  fi
  return 0
}

# The start of a test script that runs the real session: skipped (exit 77, which ctest is
# told means skipped) when a tool of that session is missing.
bench_skip_without_session_tools() {
  local tool
  for tool in Xvfb trayer xdotool dbus-run-session python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
  done
}

# Installs the Debian package `package` when `command` is missing (a tool only one
# bench script needs, so scripts/deps does not carry it).
bench_need() {
  local command="$1" package="$2"
  command -v "$command" >/dev/null && return 0
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "$package" >/dev/null
}

# A program of a build folder, built first when it is missing.
# Usage: bench_built build-dir path-in-build target
bench_built() {
  [ -x "$1/$2" ] || cmake --build "$1" --target "$3" >/dev/null
  echo "$1/$2"
}
bench_app() { bench_built "$1" app/zelkor-pro zelkor-pro; }

# Mean wall and CPU seconds (user + system, all threads) of a command over
# $bench_rounds runs. Usage: bench_measure width label command...
bench_rounds="${ZELKOR_BENCH_ROUNDS:-5}"
bench_measure() {
  local width="$1" label="$2"; shift 2
  local total_wall=0 total_cpu=0 line wall user sys TIMEFORMAT='%R %U %S'
  for _ in $(seq "$bench_rounds"); do
    line=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
    read -r wall user sys <<<"$line"
    total_wall=$(awk -v a="$total_wall" -v b="$wall" 'BEGIN { print a + b }')
    total_cpu=$(awk -v a="$total_cpu" -v u="$user" -v s="$sys" 'BEGIN { print a + u + s }')
  done
  awk -v l="$label" -v w="$total_wall" -v c="$total_cpu" -v n="$bench_rounds" -v width="$width" \
    'BEGIN { printf "%-*s wall %8.3f s   cpu %8.3f s\n", width, l, w / n, c / n }'
}

# Succeeds once the process `parent` has a child named `name`, left in bench_child.
bench_found_child() {
  bench_child="$(pgrep -P "$1" -x "$2" || true)"
  [ -n "$bench_child" ]
}

# Succeeds once the main window of process `pid` is no longer shown.
bench_main_window_gone() {
  ! xdotool search --all --onlyvisible --pid "$1" --name '^Zelkor Pro$' >/dev/null 2>&1
}

# Succeeds once the top `height` pixels right of the sidebar differ from `before`.
# Usage: bench_region_changed checkout window-id height before
bench_region_changed() {
  [ "$(python3 "$1/app/tests/screenshots/x11-region-digest.py" "$2" 260 0 1000 "$3")" != "$4" ]
}

# Xvfb on a display of its own, exported as DISPLAY once it accepts clients. Xvfb picks
# the number itself, taking the first one whose lock it can create: a number chosen here
# and checked for a lock could be taken by a server another test starts at the same
# moment, and this script would then drive that test's windows.
# Usage: bench_start_xvfb [screen size, 1280x800x24]
bench_start_xvfb() {
  local numbers
  numbers="$(mktemp)"
  bench_spawn Xvfb -displayfd 1 -noreset -screen 0 "${1:-1280x800x24}" -nolisten tcp >"$numbers" 2>/dev/null
  if bench_wait_until test -s "$numbers"; then
    export DISPLAY=":$(head -n1 "$numbers")"
    rm -f "$numbers"
    return 0
  fi
  rm -f "$numbers"
  echo "Xvfb did not start"
  return 1
}

# Xvfb on a free display with the trayer tray host, then the application in a private
# home under its own D-Bus session; sets DISPLAY and bench_app_pid. Extra arguments go
# to trayer. Needs bench_make_home first. Usage: bench_start_tray_session app [trayer args]
bench_start_tray_session() {
  local app="$1"; shift
  local tool
  for tool in Xvfb trayer xdotool dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs it)"; return 1; }
  done
  bench_start_xvfb || return 1
  bench_spawn trayer --edge top --align right --widthtype request --height 36 "$@" >/dev/null 2>&1
  sleep 1
  bench_spawn env "${bench_app_env[@]}" dbus-run-session -- "$app" >"$bench_scratch/app.log" 2>&1
  bench_app_pid=""
  if bench_wait_until bench_found_child "${bench_pids[-1]}" zelkor-pro; then
    bench_app_pid="$bench_child"
    return 0
  fi
  echo "the application did not start"
  cat "$bench_scratch/app.log"
  return 1
}

# Closes the application's main window the way a window manager's close button does,
# as soon as it is mapped or the given seconds after, or after visiting every screen
# (bench_visit_screens) when given "visit", and waits until it is gone. "early" sends
# the close as soon as the window exists, before it is mapped if the application is not
# quicker: a close before the window's first frame. "benchmark" closes it while the CPU
# benchmark runs (bench_start_cpu_benchmark). "picker" closes it while a popup spins:
# the speed test's server picker, opened a second before, measuring every server. With
# "minimise" as the third argument the window is minimised instead (as a window manager
# does: unmapped and iconic) and stays.
# Usage: bench_close_main_window pid [seconds | visit | early | benchmark | picker] [minimise]
bench_close_main_window() {
  local here window
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [ "${2:-}" = early ]; then
    window="$(bench_main_window "$1" any)"
  else
    window="$(bench_main_window "$1")"
  fi
  [ -n "$window" ] || { echo "the main window did not show"; return 1; }
  if [ "${2:-}" = visit ]; then
    # The first frames drawn, as a user would see them before clicking.
    sleep 2
    bench_visit_screens "$window" || return 1
  elif [ "${2:-}" = picker ]; then
    sleep 2
    bench_open_server_picker "$window" || return 1
  elif [ "${2:-}" = benchmark ]; then
    sleep 2
    bench_start_cpu_benchmark "$window" || return 1
  elif [ -n "${2:-}" ] && [ "${2:-}" != early ]; then
    sleep "$2"
  fi
  if [ "${3:-}" = minimise ]; then
    python3 "$here/app/tests/screenshots/x11-minimise-window.py" "$window"
  else
    python3 "$here/app/tests/screenshots/x11-close-window.py" "$window"
  fi
  # Closed before its first frame, the window goes only once the GUI thread is through
  # building it, which on a loaded machine takes well over ten seconds.
  bench_wait_until bench_main_window_gone "$1" && return 0
  echo "the main window is still shown ${bench_hang_seconds} s after closing or minimising it"
  return 1
}

# Walks the main window through its screens as a user would before closing it late:
# every domain of the sidebar, then the monitor domain's inspector, check-up and sensors
# (which start monitors and samplers of their own), ending on the sensors screen. Each
# click is on the default 1260 x 740 window's sidebar row or sub-tab, and must change
# what the header strip shows (the domain's title and its picker); a click
# that changes nothing (the layout moved) fails. `dwell` seconds on each screen (2).
# Usage: bench_visit_screens window-id [dwell]
bench_visit_screens() {
  local window="$1" dwell="${2:-2}" x y
  # storage, apps, tuning, benchmark, settings, monitor; inspector, check-up, sensors.
  for spot in "130 110" "130 142" "130 202" "130 234" "130 294" "130 49" "717 26" "875 26" "799 26"; do
    read -r x y <<<"$spot"
    bench_click_that_shows "$window" "$x" "$y" 52 || return 1
    sleep "$dwell"
  done
}

# Clicks the window at x,y and waits (up to the hang bound) for the top `height` pixels of the area
# right of the sidebar (x 260, 1000 wide) to change; fails with the spot when nothing did.
# Usage: bench_click_that_shows window-id x y height
bench_click_that_shows() {
  local window="$1" x="$2" y="$3" height="$4" here before after
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  before="$(python3 "$here/app/tests/screenshots/x11-region-digest.py" "$window" 260 0 1000 "$height")"
  xdotool mousemove --window "$window" "$x" "$y" click 1
  bench_wait_until bench_region_changed "$here" "$window" "$height" "$before" && return 0
  echo "a click at $x,$y changed nothing on screen"
  return 1
}

# Starts the CPU benchmark on the default 1260 x 740 window (the benchmark domain, its CPU
# card) and waits until its run shows (two seconds of it): a job the user started, whose
# elapsed time, progress and gauge change while it runs. Usage: bench_start_cpu_benchmark window-id
bench_start_cpu_benchmark() {
  local window="$1" x y
  for spot in "130 234" "577 215"; do
    read -r x y <<<"$spot"
    bench_click_that_shows "$window" "$x" "$y" 740 || return 1
    sleep 1
  done
}

# Opens the speed test's server picker on the default 1260 x 740 window (the benchmark
# domain, its speed test sub-tab, the server card) and waits a second: the picker starts
# measuring every server as it opens, a spinner on each row. A click that changes nothing
# on screen fails. Usage: bench_open_server_picker window-id
bench_open_server_picker() {
  local window="$1" x y
  for spot in "130 234" "836 26" "700 725"; do
    read -r x y <<<"$spot"
    bench_click_that_shows "$window" "$x" "$y" 740 || return 1
    sleep 1
  done
}

# The main window of the application process `pid`: its X11 id once it is mapped (a
# loaded machine may take a while to show it), or with "any" as soon as it exists, mapped
# or not; empty when it does not show within a minute. Only that process's own windows
# count: its client leader carries the same name, unmapped. Looks without pausing, so a
# window is seen within milliseconds. Usage: bench_main_window pid [any]
bench_main_window() {
  local window="" visible=(--onlyvisible) deadline=$((SECONDS + 60))
  [ "${2:-}" = any ] && visible=()
  while [ "$SECONDS" -lt "$deadline" ]; do
    window="$(xdotool search --all "${visible[@]}" --pid "$1" --name '^Zelkor Pro$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
  done
  echo "$window"
}

# The folder-walking comparisons: warms the cache once so every tool reads the same
# in-memory metadata, then measures `du -s` and `gdu -n -p` (brought here when missing)
# on the folder. Usage: bench_du_and_gdu width folder
bench_du_and_gdu() {
  bench_need gdu gdu
  du -s "$2" >/dev/null 2>&1 || true
  bench_measure "$1" "du -s" du -s "$2"
  bench_measure "$1" "gdu -n -p" gdu -n -p "$2"
}

# The wake-ups of a process's main (GUI) thread so far: each time it went to sleep (a
# voluntary context switch) it was woken again. Usage: bench_gui_wakeups pid
bench_gui_wakeups() {
  awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/task/$1/status"
}
