#!/usr/bin/env bash
# Scans the user's own home folder with the full cleaner (read-only: nothing is
# cleaned), listing what each category found, and times it beside `du -s ~/.cache`
# in the same run. Usage: bench/fullclean-live.sh [build dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
bench="$build/bench/bench_fullclean"
[ -x "$bench" ] || cmake --build "$build" --target bench_fullclean >/dev/null
cache="${XDG_CACHE_HOME:-$HOME/.cache}"
du -s "$cache" >/dev/null 2>&1 || true   # warm the cache for both
TIMEFORMAT='wall %R s  user %U s  sys %S s'
echo "du -s $cache:"
time du -s "$cache" 2>/dev/null
echo
"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
