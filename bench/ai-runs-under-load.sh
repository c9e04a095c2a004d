#!/usr/bin/env bash
# Three AI runs in one process, first on the machine as it is, then beside a niced
# load on every processor (nice -n 19 stress-ng --cpu $(nproc)), then beside that niced
# load and other normal-priority work together (stress-ng --cpu 4 as well), then beside a
# normal-priority load of eight busy processes (stress-ng --cpu 8): each workload's
# raw rate per run, the spread (cv) of the three, the widest spread one run shows
# on its card and the highest share of the processors other work took during it,
# with the load average around each part and the times the process's threads went to
# sleep in each run (getrusage's voluntary switches).
#   bench/ai-runs-under-load.sh [build dir]        (default: build/main)
# ZELKOR_AI_RUN_WORKLOADS (comma-separated labels) keeps only those workloads.
# ZELKOR_BENCH_QUOTA=2 runs the AI runs (not the loads) in a control group of their own
# granted that many processors' worth of time (cgroup v1 cfs_quota_us over a period of
# 100 ms, else v2 cpu.max; needs root), removed at the end. Each part's label gives the
# processors the runs' records say they were allowed ("2 of 15 processors (quota, worth 2)").
# ZELKOR_BENCH_PAIRS=N runs only N pairs of parts back to back, each the machine as it is
# and then beside the niced load, with the ratio of each pair's medians: on a machine
# whose other load comes and goes, parts minutes apart say more of that load than of the
# niced one, and a pair's two parts meet the most alike.
# Goals: beside the niced load, "Core ML (CPU)" and "Transformer (CPU)" keep 0.8x
# their quiet rate or more (the median of three); beside the niced load with other
# normal work, a workload that falls below 0.8x shows the load it met (above 0.1 of the
# processors: not official, said on the card); beside stress-ng --cpu 8 every
# workload is steady (cv <= 0.1) or a run shows its spread (above 0.1 on the card)
# or the load it met (above 0.1 of the processors: not official, said on the card).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/main}"
prog="$build/bench/bench_ai"
[ -x "$prog" ] || { echo "no $prog: build first" >&2; exit 1; }
command -v stress-ng >/dev/null || { echo "stress-ng missing: run scripts/deps" >&2; exit 1; }
out="$(mktemp -d)"
stress=""
normal=""
group=""
trap 'for p in $stress $normal; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
      [ -z "$group" ] || rmdir "$group" 2>/dev/null || true; rm -rf "$out"' EXIT

# The group of the runs, beside the one this script is in.
if [ -n "${ZELKOR_BENCH_QUOTA:-}" ]; then
  quota_us=$(python3 -c "print(int(float('$ZELKOR_BENCH_QUOTA') * 100000))")
  v1=$(awk -F: '$2 ~ /(^|,)cpu(,|$)/ {print $3}' /proc/self/cgroup)
  if [ -n "$v1" ] && [ -d /sys/fs/cgroup/cpu ]; then
    group="/sys/fs/cgroup/cpu${v1%/}/zelkor-bench-$$"
    mkdir "$group"
    echo 100000 >"$group/cpu.cfs_period_us"
    echo "$quota_us" >"$group/cpu.cfs_quota_us"
  else
    v2=$(awk -F: '$1 == "0" {print $3}' /proc/self/cgroup)
    group="/sys/fs/cgroup$(dirname "$v2")/zelkor-bench-$$"
    mkdir "$group"
    echo "$quota_us 100000" >"$group/cpu.max"
  fi
  echo "== runs held to $ZELKOR_BENCH_QUOTA processors' worth by $group"
fi

runs() {  # the runner in its group, when there is one
  if [ -n "$group" ]; then
    sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$group" "$@"
  else
    "$@"
  fi
}

run() {  # name, file
  echo "== $1 (load before: $(cut -d' ' -f1-3 /proc/loadavg))"
  runs "$prog" --benchmark_filter='^Runs/three' --benchmark_format=json 2>/dev/null >"$out/$2.json"
  python3 - "$out/$2.json" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
print("  ", b.get("label", ""), " sleeps per run:", " / ".join("%.0f" % b[k] for k in sorted(b) if k.startswith("sleeps")))
names = sorted({k.rsplit(" ", 1)[0] for k in b if k.endswith(" cv")}, key=lambda n: list(b).index(n + " r1"))
for n in names:
    rs = [b[k] for k in sorted(k for k in b if k.startswith(n + " r") and k[len(n) + 2:].isdigit())]
    spreads = [b[k] for k in b if k.startswith(n + " spread")]
    loads = [b[k] for k in b if k.startswith(n + " load")]
    print("  %-20s %s  cv %.3f  card spread <= %.2f  other load <= %s" % (
        n, " / ".join("%.1f" % r for r in rs), b[n + " cv"], max(spreads, default=0),
        "unmeasured" if min(loads, default=0) < 0 else "%.2f" % max(loads, default=0)))
PY
}

stop() {
  kill "$stress" 2>/dev/null || true
  wait "$stress" 2>/dev/null || true
  stress=""
}

if [ -n "${ZELKOR_BENCH_PAIRS:-}" ]; then
  for i in $(seq "$ZELKOR_BENCH_PAIRS"); do
    run "pair $i: as quiet as the machine is" "quiet$i"
    nice -n 19 stress-ng --cpu "$(nproc)" --quiet &
    stress=$!
    sleep 2
    run "pair $i: beside nice -n 19 stress-ng --cpu $(nproc)" "niced$i"
    stop
    python3 - "$out/quiet$i.json" "$out/niced$i.json" <<'PY'
import json, statistics, sys
quiet, niced = (json.load(open(f))["benchmarks"][0] for f in sys.argv[1:3])
for n in sorted(k[:-3] for k in quiet if k.endswith(" cv")):
    q = statistics.median(quiet[k] for k in quiet if k.startswith(n + " r") and k[len(n) + 2:].isdigit())
    m = statistics.median(niced[k] for k in niced if k.startswith(n + " r") and k[len(n) + 2:].isdigit())
    print("  %-20s beside the niced load %.2fx the part before  %s" % (n, m / q, "ok" if m >= 0.8 * q else "BELOW 0.8x"))
PY
  done
  exit 0
fi

run "quiet (as quiet as the machine is)" quiet
nice -n 19 stress-ng --cpu "$(nproc)" --quiet &
stress=$!
sleep 2
run "beside nice -n 19 stress-ng --cpu $(nproc)" niced
# Other normal work beside the niced load: the niced tasks give way to both.
stress-ng --cpu 4 --quiet &
normal=$!
run "beside nice -n 19 stress-ng --cpu $(nproc) and stress-ng --cpu 4" mixed
kill "$normal" 2>/dev/null || true
wait "$normal" 2>/dev/null || true
normal=""
stop
stress-ng --cpu 8 --quiet &
stress=$!
sleep 2
run "beside stress-ng --cpu 8" busy
stop

python3 - "$out" <<'PY'
import json, os, statistics, sys
def load(name):
    b = json.load(open(os.path.join(sys.argv[1], name + ".json")))["benchmarks"][0]
    names = [k[:-3] for k in b if k.endswith(" cv")]
    rates = {n: [b[k] for k in b if k.startswith(n + " r") and k[len(n) + 2:].isdigit()] for n in names}
    spreads = {n: max(b[k] for k in b if k.startswith(n + " spread")) for n in names}
    loads = {n: max(b[k] for k in b if k.startswith(n + " load")) for n in names}
    return b, rates, spreads, loads
_, quiet, _, _ = load("quiet")
_, niced, _, _ = load("niced")
_, mixed, _, mixedLoads = load("mixed")
busy, busyRates, busySpreads, busyLoads = load("busy")
print("== goals")
for n in ("Core ML (CPU)", "Transformer (CPU)"):
    if n in quiet and n in niced:
        ratio = statistics.median(niced[n]) / statistics.median(quiet[n])
        print("  %-20s beside the niced load %.2fx quiet  %s" % (n, ratio, "ok" if ratio >= 0.8 else "BELOW 0.8x"))
for n in quiet:
    if n in mixed and statistics.median(quiet[n]) > 0:
        ratio = statistics.median(mixed[n]) / statistics.median(quiet[n])
        said = mixedLoads[n] > 0.1
        print("  %-20s beside niced and normal work %.2fx quiet, load met %.0f %%  %s" % (
            n, ratio, mixedLoads[n] * 100, "ok" if ratio >= 0.8 or said else "SLOWER AND SILENT"))
for n, cv in ((k[:-3], v) for k, v in busy.items() if k.endswith(" cv")):
    # Runs minutes apart can meet different loads: each run steady in itself, and its
    # card naming the load it met, says why they differ.
    verdict = ("steady" if cv <= 0.1 else "shows its spread" if busySpreads[n] > 0.1
               else "steady within each run, shows the load it met (%.0f %%)" % (busyLoads[n] * 100)
               if busyLoads[n] > 0.1 else "UNSTEADY AND SILENT")
    print("  %-20s beside stress-ng --cpu 8: cv %.3f, %s" % (n, cv, verdict))
PY
