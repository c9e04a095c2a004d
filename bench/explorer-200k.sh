#!/usr/bin/env bash
# The space explorer on one folder of 200,000 entries (180,000 small files and 20,000
# folders holding one file each, made in a temporary folder), beside `du -s` and
# `gdu -n -p` in the same run: wall time and peak resident memory of each, rounds
# interleaved (du, gdu, explorer, explorer screen, du, ...) on a warm cache. The
# explorer screen is the real QML view in an offscreen window: each round gives the GUI
# thread's longest pause while it publishes that listing and sorts it by name, date and
# size (bench_explorer_gui: a 1 ms timer on the GUI thread; whole window, and the pause
# holding the moment the rows change; goal: under 50 ms), then moves an entry to the
# Trash through the screen's confirmation and measures the folder again, ten times:
# the longest gap of each action (done once the rows read the new listing and the list
# has laid them out: a move or a rescan tells the view of the few rows that change, or
# of none, rather than resetting them), and the resident size after the first and the tenth
# cycle (goal: within 20 %), with the heap in use beside them (growth of the resident
# size alone is freed memory the allocator keeps). Each round's screen run starts from
# the made folder again.
# Goal for the listing: no more wall time and memory than gdu.
# Usage: bench/explorer-200k.sh [build dir]   (ZELKOR_BENCH_ROUNDS rounds, default 5)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
source "$here/bench/lib-proc-cost.sh"
rounds="$bench_rounds"
bench_need gdu gdu

listing="$(bench_built "$build" bench/bench_explorer bench_explorer)"
gui="$(bench_built "$build" bench/bench_explorer_gui bench_explorer_gui)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
folder="$scratch/big"
python3 - "$folder" <<'EOF'
import os, sys
root = sys.argv[1]
os.makedirs(root)
for i in range(180000):
    with open(os.path.join(root, "file-%06d.dat" % i), "wb") as f:
        f.write(b"x" * (1 + i % 5000))
for i in range(20000):
    d = os.path.join(root, "folder-%05d" % i)
    os.mkdir(d)
    with open(os.path.join(d, "inside.bin"), "wb") as f:
        f.write(b"y" * (1 + i % 9000))
EOF
du -s "$folder" >/dev/null
gdu -n -p "$folder" >/dev/null

# One run of a command: "seconds kib" (wall time, peak resident set).
run() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }

# The screen draws in a window of an Xvfb server of its own when there is one (Qt's
# threaded render loop, as on a desktop: drawing is not the GUI thread's work), else
# offscreen (software drawing on the GUI thread, counted in its gaps).
screen_platform=offscreen
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  trap 'bench_cleanup; rm -rf "$scratch"' EXIT
  if bench_start_xvfb 1280x1024x24; then
    display="$DISPLAY"
    screen_platform=xcb
  fi
fi

# One run of the explorer screen: the longest GUI-thread gaps for "publish name date
# size", then the GUI thread's CPU time for each change (from the rows' reset until the
# list has laid its rows out again), in milliseconds, then the rows drawn, then the
# longest reset call's wall and CPU time and how often the thread lost its processor.
screen_home="$scratch/screen-home"
screen_run() {
  mkdir -p "$screen_home"
  DISPLAY="${display:-}" QT_QPA_PLATFORM="$screen_platform" ZELKOR_BENCH_SIZE_PATH="$folder" \
    ZELKOR_BENCH_HOME="$screen_home" "$gui" --benchmark_format=json 2>/dev/null |
    python3 -c 'import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
keys = ["Publish", "Name", "Date", "Size"]
gaps = ["Publish", "SortName", "SortDate", "SortSize"]
print(" ".join("%.1f" % b["maxGap" + k + "_ms"] for k in gaps),
      " ".join("%.1f" % b["guiCpu" + k + "_ms"] for k in keys), int(b["drawnRows"]),
      "%.1f %.1f %d" % (b["longestResetCall_ms"], b["longestResetCallCpu_ms"], b["longestResetCallPreempted"]),
      "%.1f %.1f %.1f %.1f" % (b["maxGapTrash_ms"], b["maxGapRescan_ms"], b["rssAfterFirstCycle_MiB"],
                               b["rssAfterLastCycle_MiB"]),
      "%.1f %.1f" % (b["guiCpuTrash_ms"], b["guiCpuRescan_ms"]),
      "%.1f %.1f" % (b["heapInUseAfterFirstCycle_MiB"], b["heapInUseAfterLastCycle_MiB"]))'
}

# The screen run moves entries to the Trash: the folder gets them back before the next.
restore_folder() {
  local trash="$screen_home/XDG_DATA_HOME/Trash"
  [ -d "$trash/files" ] && find "$trash/files" -mindepth 1 -maxdepth 1 -exec mv -t "$folder" {} +
  rm -rf "$trash"
}

# The screen program runs with a temporary home, so Mesa's shader cache (below
# $XDG_CACHE_HOME) would start empty in every run and each shader be compiled again on
# the render thread while the GUI thread waits for it, 80-180 ms at the first publish
# and the first sort, where a desktop session finds them cached. One cache for the whole
# run, filled by a first run that is not counted.
export MESA_SHADER_CACHE_DIR="$scratch/mesa-shader-cache"
screen_run >/dev/null
restore_folder

declare -A wall rss
declare -a screens=()
tools=("du -s" "gdu -n -p" "explorer")
echo "Folder of $(find "$folder" -mindepth 1 -maxdepth 1 | wc -l) entries, $rounds interleaved rounds, $(nproc) CPUs, load $(bench_load_average)"
printf '%-10s %8s %10s\n' "round" "tool" ""
for round in $(seq "$rounds"); do
  for tool in "${tools[@]}"; do
    case "$tool" in
      "du -s") line="$(run du -s "$folder")" ;;
      "gdu -n -p") line="$(run gdu -n -p "$folder")" ;;
      explorer) line="$(ZELKOR_BENCH_SIZE_PATH="$folder" run "$listing" --benchmark_min_time=0)" ;;
    esac
    read -r seconds kib <<<"$line"
    printf '  %-3s %-10s %6.2f s %8.1f MiB\n' "$round" "$tool" "$seconds" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
    wall[$tool]="${wall[$tool]:-} $seconds"
    rss[$tool]="${rss[$tool]:-} $kib"
  done
  line="$(screen_run)"
  restore_folder
  screens+=("$line")
  read -r gp gn gd gs sp sn sd ss drawn rw rc rp gt gr rss1 rss10 ct cr heap1 heap10 <<<"$line"
  printf '  %-3s %-10s longest gap (GUI CPU) ms: publish %s (%s), by name %s (%s), date %s (%s), size %s (%s); %s rows drawn; longest reset %s ms (%s CPU, preempted %s times); load %s\n' \
    "$round" "screen" "$gp" "$sp" "$gn" "$sn" "$gd" "$sd" "$gs" "$ss" "$drawn" "$rw" "$rc" "$rp" "$(bench_load_average)"
  printf '  %-3s %-10s 10 x (move to Trash, rescan): longest gap %s ms moving (GUI CPU %s), %s ms rescanning (%s); resident %s MiB after the first cycle, %s MiB after the tenth (heap in use %s, %s)\n' \
    "$round" "screen" "$gt" "$ct" "$gr" "$cr" "$rss1" "$rss10" "$heap1" "$heap10"
done
echo "Mean over the rounds (median in brackets):"
# The middle value of a list of numbers (mawk has no sort of its own).
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for tool in "${tools[@]}"; do
  awk -v name="$tool" -v w="${wall[$tool]}" -v r="${rss[$tool]}" -v mw="$(median "${wall[$tool]}")" \
    -v mr="$(median "${rss[$tool]}")" 'BEGIN {
    n = split(w, ws, " "); split(r, rs, " ")
    for (i = 1; i <= n; i++) { tw += ws[i]; tr += rs[i] }
    printf "  %-10s %6.2f s (%.2f)  %8.1f MiB (%.1f)\n", name, tw / n, mw, tr / n / 1024, mr / 1024
  }'
done
echo "Explorer screen ($screen_platform), worst round: longest GUI-thread gap (GUI CPU for the change), ms:"
printf '%s\n' "${screens[@]}" | awk '{
  for (i = 1; i <= 14; i++) if ($i > m[i]) m[i] = $i
  g = $16 / $15; if (g > growth) growth = g
} END {
  printf "  publish %.1f (%.1f)  name %.1f (%.1f)  date %.1f (%.1f)  size %.1f (%.1f)\n", m[1], m[5], m[2], m[6], m[3], m[7], m[4], m[8]
  printf "  move to Trash %.1f  rescan %.1f; resident after ten cycles / after one: %.2f at most\n", m[13], m[14], growth
}'
