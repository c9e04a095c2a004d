#!/usr/bin/env bash
# The full cleaner's caches sweep beside `du -sB1` and `gdu` over one fixture home whose
# cache folder holds what developers' do: real Python package trees in uv and Poetry
# caches (their file names full of "token" and "auth"), copies of /usr/include and
# /usr/share/doc, and a yarn cache of 410,000 files, the size that once went unjudged.
# Rounds are interleaved (du, gdu, sweep) so a neighbour's load falls on all three;
# warm page cache for all. Prints each round and the median ratios.
# Usage: bench/caches-sweep-vs-du.sh [build dir] [rounds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
rounds="${2:-5}"
bench="$build/bench/bench_fullclean"
[ -x "$bench" ] || cmake --build "$build" --target bench_fullclean >/dev/null
command -v gdu >/dev/null || { echo "gdu is not installed" >&2; exit 1; }
work="$(mktemp -d /tmp/zelkor-sweep.XXXXXX)"
trap 'rm -rf "$work"' EXIT
home="$work/home"
cache="$home/.cache"
mkdir -p "$cache/uv/archive-v0/a" "$cache/pypoetry/artifacts/b" "$cache/bazel/include" "$cache/doc"
printf 'Signature: 8a477f597d28d172789f06886806bc55\n' >"$cache/uv/CACHEDIR.TAG"
cp -r /usr/lib/python3/dist-packages/. "$cache/uv/archive-v0/a/"
cp -r /usr/lib/python3/dist-packages/. "$cache/pypoetry/artifacts/b/"
cp -r /usr/include/. "$cache/bazel/include/"
cp -r /usr/share/doc/. "$cache/doc/"
python3 - "$cache/yarn/v6" <<'PY'
import os, sys
root = sys.argv[1]
for p in range(4100):
    d = os.path.join(root, f"npm-pkg{p}-1.0.0-integrity", "node_modules", f"pkg{p}")
    os.makedirs(os.path.join(d, "lib"))
    with open(os.path.join(d, "package.json"), "w") as f:
        f.write('{"name":"pkg%d","version":"1.0.0"}' % p)
    for i in range(99):
        open(os.path.join(d, "lib", f"m{i}.js"), "w").close()
PY
echo "fixture: $(find "$cache" | wc -l) entries, $(du -sB1 "$cache" | cut -f1) bytes; load $(cat /proc/loadavg)"
du -sB1 "$cache" >/dev/null; gdu -n -p -s "$cache" >/dev/null; "$bench" --sweep "$home" >/dev/null
now() { date +%s.%N; }
ratios_du=(); ratios_gdu=()
for r in $(seq 1 "$rounds"); do
  t0=$(now); du -sB1 "$cache" >/dev/null; t1=$(now)
  gdu -n -p -s "$cache" >/dev/null; t2=$(now)
  sweep=$("$bench" --sweep "$home"); t3=$(now)
  d=$(echo "$t1 - $t0" | bc -l); g=$(echo "$t2 - $t1" | bc -l); s=$(echo "$t3 - $t2" | bc -l)
  printf 'round %d: du %.3f s  gdu %.3f s  sweep %.3f s (%s)  sweep/du %.2f  sweep/gdu %.2f  load %s\n' \
    "$r" "$d" "$g" "$s" "$sweep" "$(echo "$s / $d" | bc -l)" "$(echo "$s / $g" | bc -l)" "$(cut -d' ' -f1 /proc/loadavg)"
  ratios_du+=("$(echo "$s / $d" | bc -l)"); ratios_gdu+=("$(echo "$s / $g" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf 'median sweep/du %.2f  sweep/gdu %.2f\n' "$(median "${ratios_du[@]}")" "$(median "${ratios_gdu[@]}")"
