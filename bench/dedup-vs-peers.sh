#!/usr/bin/env bash
# Finds and folds the same tree of copies (300 contents of 256 KiB to 4 MiB, three
# copies each, about 2 GiB) with our scanner and fold, with `duperemove -dr` and with
# `jdupes -B`, each on its own identical tree on one loop-mounted btrfs image, from a
# cold page cache, in one run; prints the time and the bytes each freed. Needs root.
# Usage: bench/dedup-vs-peers.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
source "$here/bench/lib-proc-cost.sh"
bench="$(bench_built "$build" bench/bench_dedup bench_dedup)"
for tool in /usr/bin/duperemove /usr/bin/jdupes; do
  [ -x "$tool" ] || { echo "$tool is missing (scripts/deps)" >&2; exit 1; }
done
echo "duperemove $(/usr/bin/duperemove --version 2>&1 | head -1 | awk '{print $NF}'), jdupes $(/usr/bin/jdupes -v 2>&1 | head -1 | awk '{print $2}'), kernel $(uname -r), $(nproc) CPUs"
# The scan-speed tree is not needed here: one file keeps the setup short.
out="$(ZELKOR_DEDUP_FILES=1 "$bench" --benchmark_filter='BM_(ScanAndFold|Duperemove|JdupesDedupe)/' \
  --benchmark_format=csv 2>/dev/null)"
echo "$out" | awk -F, '
  /^"BM_/ { name = $1; gsub(/"/, "", name); sub(/\/.*/, "", name); ms[name] = $3;
            for (i = 1; i <= NF; i++) if (head[i] == "MiB_freed") mib[name] = $i; order[++n] = name }
  /^name,/ { for (i = 1; i <= NF; i++) { head[i] = $i; gsub(/"/, "", head[i]) } }
  END {
    best = ms["BM_Duperemove"] < ms["BM_JdupesDedupe"] ? ms["BM_Duperemove"] : ms["BM_JdupesDedupe"]
    for (k = 1; k <= n; k++) printf "%-18s %9.0f ms  %8.1f MiB freed  %.2fx the faster peer\n", order[k], ms[order[k]], mib[order[k]], ms[order[k]] / best
  }'
