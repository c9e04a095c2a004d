#!/usr/bin/env bash
# Three AI runs in one process, first on the machine as it is, then beside a steady
# load of four busy processes (stress-ng --cpu 4): each workload's raw rate per run
# and the spread (cv) of the three, with the load average around each part.
#   bench/ai-runs-under-load.sh [build dir]        (default: build/main)
# ZELKOR_AI_RUN_WORKLOADS (comma-separated labels) keeps only those workloads.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/main}"
prog="$build/bench/bench_ai"
[ -x "$prog" ] || { echo "no $prog: build first" >&2; exit 1; }
command -v stress-ng >/dev/null || { echo "stress-ng missing: run scripts/deps" >&2; exit 1; }

run() {
  echo "== $1 (load before: $(cut -d' ' -f1-3 /proc/loadavg))"
  "$prog" --benchmark_filter='^Runs/three' --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys
b=json.load(sys.stdin)["benchmarks"][0]
print("  ", b.get("label",""))
names=sorted({k.rsplit(" ",1)[0] for k in b if k.endswith(" cv")}, key=lambda n: list(b).index(n+" r1"))
for n in names:
    rs=[b[k] for k in sorted(k for k in b if k.startswith(n+" r"))]
    print("  %-20s %s  cv %.3f" % (n, " / ".join("%.1f" % r for r in rs), b[n+" cv"]))'
}

run "quiet (as quiet as the machine is)"
stress-ng --cpu 4 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT
sleep 2
run "beside stress-ng --cpu 4"
