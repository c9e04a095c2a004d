#!/usr/bin/env bash
# The full cleaner's caches sweep beside `du -sB1` (and `gdu` when installed) over one
# fixture home whose cache folder holds real contents: copies of the machine's Python
# package trees (its dist-packages and standard library, the files of 1 to 64 KiB only),
# as uv archive entries and Poetry artifacts hold them, and caches no layout describes (a
# shader cache, thumbnails, compiled QML, a compute runtime's kernels; ZELKOR_SWEEP_UNKNOWN
# files of each, 3000 by default). Before each tool's run the disk is
# made truly cold: as root, every clean page and the folders' and inodes' caches of the
# whole machine are dropped (sync, then 3 into /proc/sys/vm/drop_caches), so du pays for
# its metadata reads as the sweep does; this touches every other program's caches too,
# so it is done only here, once per run of a tool. Without root only this fixture's
# file pages can be evicted (posix_fadvise DONTNEED), which leaves the metadata du reads
# warm: the line "cold:" says which was done. Rounds are interleaved (du, gdu, sweep) so
# a neighbour's load falls on all. Prints each round and the medians; with
# ZELKOR_SWEEP_STRACE set, also the system calls of one warm run of each under strace.
# Usage: bench/caches-sweep-vs-du.sh [build dir] [rounds] [copies]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/${ZELKOR_BUILD_NAME:-test}}"
rounds="${2:-3}"
copies="${3:-12}"
bench="$build/bench/bench_fullclean"
[ -x "$bench" ] || cmake --build "$build" --target bench_fullclean >/dev/null
have_gdu=1
command -v gdu >/dev/null || have_gdu=0
work="$(mktemp -d /tmp/zelkor-sweep.XXXXXX)"
trap '[ -n "${ZELKOR_KEEP_FIXTURE:-}" ] || rm -rf "$work"' EXIT
home="$work/home"
cache="$home/.cache"
mkdir -p "$cache/uv/archive-v0" "$cache/pypoetry/artifacts"
printf 'Signature: 8a477f597d28d172789f06886806bc55\n' >"$cache/uv/CACHEDIR.TAG"
list="$work/files"
(cd /usr/lib && find python3/dist-packages python3.* -type f -size +1k -size -65k 2>/dev/null) >"$list"
for i in $(seq 1 "$copies"); do
  for into in "$cache/uv/archive-v0/entry$i" "$cache/pypoetry/artifacts/b$i"; do
    mkdir -p "$into"
    tar -C /usr/lib -cf - -T "$list" | tar -C "$into" -xf -
  done
done
# Caches no layout describes, as a machine's cache home holds them: a shader cache (blobs
# named by their hash, in folders of the hash's first two digits, beside its index),
# thumbnails (pictures named by the MD5 of what they show), compiled QML and a compute
# runtime's kernels, made of the machine's own files. The sweep judges these by name,
# length and place; du reads no file of them.
unknown="${ZELKOR_SWEEP_UNKNOWN:-3000}"
python3 - "$cache" "$list" "$unknown" <<'PY'
import hashlib, os, shutil, sys
cache, listing, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = [os.path.join('/usr/lib', line.strip()) for line in open(listing) if line.strip()][:count]
pictures = []
for root, _, names in os.walk('/usr/share/icons'):
    pictures += [os.path.join(root, n) for n in names if n.endswith('.png')]
def put(source, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(source, target)
for i, source in enumerate(files):
    digest = hashlib.sha1(source.encode()).hexdigest()
    put(source, os.path.join(cache, 'mesa_shader_cache', digest[:2], digest[2:]))
    put(source, os.path.join(cache, 'qmlcache/qmlcache', digest + '.qmlc'))
    put(source, os.path.join(cache, 'pocl/kcache', digest[:2].upper(), digest[2:12].upper(), 'k%d' % i, 'kernel.so'))
for source in pictures[:count]:
    put(source, os.path.join(cache, 'thumbnails/normal', hashlib.md5(source.encode()).hexdigest() + '.png'))
with open(os.path.join(cache, 'mesa_shader_cache/index'), 'wb') as index:
    index.write(b'\0' * (1310728))
PY
cold=pages
[ -w /proc/sys/vm/drop_caches ] && [ "${ZELKOR_SWEEP_PAGES_ONLY:-}" = "" ] && cold=drop_caches
evict() {
  if [ "$cold" = drop_caches ]; then
    sync
    echo 3 >/proc/sys/vm/drop_caches
    return
  fi
  python3 - "$cache" <<'PY'
import os, sys
for root, dirs, files in os.walk(sys.argv[1]):
    for name in files:
        try:
            fd = os.open(os.path.join(root, name), os.O_RDONLY | os.O_NOFOLLOW)
        except OSError:
            continue
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
PY
}
echo "fixture: $(find "$cache" -type f | wc -l) files, $(du -sB1 "$cache" | cut -f1) bytes; cold: $cold; load $(cut -d' ' -f1-3 /proc/loadavg)"
now() { date +%s.%N; }
ratios_du=(); ratios_gdu=(); ratios_walk=()
timed() { local t0; t0=$(now); "$@" >/dev/null; echo "$(now) - $t0" | bc -l; }
for r in $(seq 1 "$rounds"); do
  evict; d=$(timed du -sB1 "$cache")
  g=0
  if [ "$have_gdu" = 1 ]; then evict; g=$(timed gdu -n -p -s "$cache"); fi
  evict; t0=$(now); sweep=$("$bench" --sweep "$home"); s=$(echo "$(now) - $t0" | bc -l)
  # The walk's own time, without the bench program's start (it loads far more than du).
  inner=$(echo "$sweep" | sed -n 's/^sweep \([0-9.]*\) ms.*/\1/p')
  inner=$(echo "$inner / 1000" | bc -l)
  printf 'round %d: du %.3f s  gdu %.3f s  sweep %.3f s, of it the walk %.3f s (%s)  sweep/du %.2f (walk/du %.2f)  load %s\n' \
    "$r" "$d" "$g" "$s" "$inner" "$sweep" "$(echo "$s / $d" | bc -l)" "$(echo "$inner / $d" | bc -l)" \
    "$(cut -d' ' -f1 /proc/loadavg)"
  ratios_du+=("$(echo "$s / $d" | bc -l)")
  ratios_walk+=("$(echo "$inner / $d" | bc -l)")
  if [ "$have_gdu" = 1 ]; then ratios_gdu+=("$(echo "$s / $g" | bc -l)"); fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf 'median sweep/du %.2f  walk/du %.2f' "$(median "${ratios_du[@]}")" "$(median "${ratios_walk[@]}")"
if [ "$have_gdu" = 1 ]; then printf '  sweep/gdu %.2f' "$(median "${ratios_gdu[@]}")"; fi
printf '\n'
# What each asks of the kernel, warm: files opened below the fixture (an open of a name in
# a folder already open, or of a path of the fixture, not a folder), heads read, and the
# folder listings and status reads both make.
if [ -n "${ZELKOR_SWEEP_STRACE:-}" ] && command -v strace >/dev/null; then
  calls() {
    local log="$work/strace.log"
    strace -f -qq -o "$log" -e trace=openat,read,pread64,getdents64,newfstatat,statx,faccessat2 "$@" >/dev/null
    local opens reads preads lists stats access
    opens=$(grep 'openat(' "$log" | grep -v O_DIRECTORY | grep -Ec "openat\((([0-9]+)|AT_FDCWD, \"$work)" || true)
    reads=$(grep -c ' read(' "$log" || true)
    preads=$(grep -c 'pread64(' "$log" || true)
    lists=$(grep -c 'getdents64(' "$log" || true)
    stats=$(grep -Ec '(newfstatat|statx)\(' "$log" || true)
    access=$(grep -c 'faccessat2(' "$log" || true)
    printf '%-6s files opened %s  read %s  pread64 %s  getdents64 %s  status reads %s  faccessat2 %s\n' \
      "$(basename "$1")" "$opens" "$reads" "$preads" "$lists" "$stats" "$access"
  }
  calls du -sB1 "$cache"
  calls "$bench" --sweep "$home"
fi
