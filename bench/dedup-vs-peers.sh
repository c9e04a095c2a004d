#!/usr/bin/env bash
# Finds and folds the same tree with our scanner and fold as the automatic run calls them,
# with the duplicate screen's Scan then Share (its model over the same engine, every
# copy ticked), with `duperemove -dr` and with `jdupes -B`, from a cold page cache, on
# btrfs and on XFS with reflink. Two trees: "copies" (300 contents of 256 KiB to 4 MiB,
# three copies each, about 2 GiB) and "home" (a home folder of about 20,300 files and
# 1.8 GiB: dependency folders repeating packages, documents, photos with a backup
# folder, a few large downloads; see makeHomeTree in bench_dedup.cpp). Every
# measurement gets its own freshly made loop image; the tools take turns within each
# round, in a rotating order, so a load that comes and goes falls on all of them.
# Prints every round, then per file system the medians, the bytes each freed and our
# median over the faster peer's, with the load average before and after. Needs root.
# Usage: bench/dedup-vs-peers.sh [build dir]
#   ZELKOR_DEDUP_ROUNDS (default 3), ZELKOR_DEDUP_FILESYSTEMS (default "btrfs xfs"),
#   ZELKOR_DEDUP_TREES (default "copies home")
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
source "$here/bench/lib-proc-cost.sh"
bench="$(bench_built "$build" bench/bench_dedup bench_dedup)"
for tool in /usr/bin/duperemove /usr/bin/jdupes /usr/sbin/mkfs.xfs /usr/sbin/mkfs.btrfs; do
  [ -x "$tool" ] || { echo "$tool is missing (scripts/deps)" >&2; exit 1; }
done
rounds="${ZELKOR_DEDUP_ROUNDS:-3}"
echo "duperemove $(/usr/bin/duperemove --version 2>&1 | head -1 | awk '{print $NF}'), jdupes $(/usr/bin/jdupes -v 2>&1 | head -1 | awk '{print $2}'), kernel $(uname -r), $(nproc) CPUs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# One measurement: prints "<ms> <MiB freed> <processor ms>" (the processor time of the
# tool's process and its threads, the kernel's compare in them included). The scan-speed tree is not needed here:
# one file keeps the setup short.
measure() {
  local fs="$1" name="$2" tree="$3"
  ZELKOR_DEDUP_TREE="$tree" ZELKOR_DEDUP_FS="$fs" ZELKOR_DEDUP_FILES=1 "$bench" --benchmark_filter="^$name/" \
    --benchmark_format=csv 2>/dev/null | awk -F, '
      /^name,/ { for (i = 1; i <= NF; i++) { head[i] = $i; gsub(/"/, "", head[i]) } next }
      /^"BM_/ { cpu = 0; for (i = 1; i <= NF; i++) { if (head[i] == "MiB_freed") mib = $i; if (head[i] == "cpu_ms") cpu = $i }
                print $3, mib, cpu }'
}

tools=(BM_ScanAndFold BM_ScreenScanThenShare BM_Duperemove BM_JdupesDedupe)
for tree in ${ZELKOR_DEDUP_TREES:-copies home}; do
for fs in ${ZELKOR_DEDUP_FILESYSTEMS:-btrfs xfs}; do
  results=""
  for round in $(seq "$rounds"); do
    for k in 0 1 2 3; do
      name="${tools[$(((k + round - 1) % 4))]}"
      read -r ms mib cpu <<<"$(measure "$fs" "$name" "$tree")"
      printf '%-6s %-5s round %d  %-22s %9.0f ms  %8.1f MiB freed  %9.0f ms processor\n' "$tree" "$fs" "$round" "$name" "$ms" "$mib" "$cpu"
      results+="$name $ms $mib $cpu"$'\n'
    done
  done
  printf '%s' "$results" | awk -v fs="$tree $fs" '
    { ms[$1] = ms[$1] " " $2; mib[$1] = $3; cpu[$1] = cpu[$1] " " $4 }
    function median(list,   a, n, i, j, t) {
      n = split(list, a, " ")
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    END {
      d = median(ms["BM_Duperemove"]); j = median(ms["BM_JdupesDedupe"]); o = median(ms["BM_ScanAndFold"])
      s = median(ms["BM_ScreenScanThenShare"])
      best = d < j ? d : j
      printf "%s median: ours %.0f ms (%.1f MiB freed), duperemove -d %.0f ms (%.1f MiB), jdupes -B %.0f ms (%.1f MiB): %.2fx the faster peer\n",
        fs, o, mib["BM_ScanAndFold"], d, mib["BM_Duperemove"], j, mib["BM_JdupesDedupe"], o / best
      printf "%s median: the screen'"'"'s Scan then Share %.0f ms (%.1f MiB freed): %.2fx the faster peer\n",
        fs, s, mib["BM_ScreenScanThenShare"], s / best
      sc = median(cpu["BM_ScreenScanThenShare"]); jc = median(cpu["BM_JdupesDedupe"]); dc = median(cpu["BM_Duperemove"])
      printf "%s median processor time: the screen %.0f ms, jdupes -B %.0f ms, duperemove -d %.0f ms: the screen %.2fx jdupes\n",
        fs, sc, jc, dc, (jc > 0 ? sc / jc : 0)
    }'
done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
