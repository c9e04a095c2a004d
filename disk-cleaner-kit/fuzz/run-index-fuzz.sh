#!/usr/bin/env bash
# Builds the git index reader with libFuzzer and runs it for a bounded time, seeded
# with the indexes the installed git writes in each form the reader supports.
# Usage: run-index-fuzz.sh <clang++> <findings dir> <seconds>
# Each run works in a folder of its own under $TMPDIR, removed when it ends, so runs side
# by side never share a corpus or a binary; inputs that crash the reader are copied into
# <findings dir> before the folder goes.
# Exit 77 (skipped) when clang cannot build a libFuzzer binary on this machine.
set -euo pipefail
clangxx="$1"; findings="$2"; seconds="${3:-45}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/zelkor-index-fuzz.XXXXXX")"
keep_findings() {
  local found=("$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*)
  local file
  for file in "${found[@]}"; do
    [ -e "$file" ] || continue
    mkdir -p "$findings"; cp "$file" "$findings/"; echo "index fuzzer: kept $findings/$(basename "$file")"
  done
  rm -rf "$work"
}
trap keep_findings EXIT
bin="$work/index-fuzzer"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
# Skipped only where clang itself cannot make a libFuzzer binary; a reader that no
# longer builds with its sources listed here is a failure, not a skip.
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$work/probe.cpp"
if ! "$clangxx" "${flags[@]}" "$work/probe.cpp" -o "$work/probe" 2>"$work/build.log"; then
  echo "index fuzzer: clang could not build a libFuzzer binary, skipped:"; cat "$work/build.log"
  exit 77
fi
platform="$here/../platform"
includes=(-I "$here/include" -I "$here/../base-kit/include")
for dir in "$platform"/*/include; do includes+=(-I "$dir"); done
if ! "$clangxx" "${flags[@]}" "${includes[@]}" "$here/fuzz/IndexFuzzer.cpp" \
     "$here/src/GitIndex.cpp" "$platform/storage/src/BoundedFile.cpp" "$platform/kernel/src/UniqueFd.cpp" \
     "$here/../base-kit/src/Utf8Sanitize.cpp" -o "$bin" 2>"$work/build.log"; then
  echo "index fuzzer: the reader did not build:"; cat "$work/build.log"
  exit 1
fi

corpus="$work/corpus"; seeds="$work/seeds"
mkdir -p "$corpus" "$seeds" "$work/repos"
if [ -x /usr/bin/git ]; then
  export GIT_CONFIG_NOSYSTEM=1 HOME="$work/repos" GIT_AUTHOR_NAME=f GIT_AUTHOR_EMAIL=f@example.invalid \
         GIT_COMMITTER_NAME=f GIT_COMMITTER_EMAIL=f@example.invalid
  g() { /usr/bin/git -c protocol.file.allow=always "$@" >/dev/null 2>&1; }
  fill() {
    mkdir -p "$1/src/app" "$1/docs"; echo a >"$1/src/app/main.c"; echo b >"$1/src/app/util.c"
    echo c >"$1/docs/café.txt"; echo d >"$1/README"; g -C "$1" add -A; g -C "$1" commit -q -m i
  }
  r="$work/repos"
  g init -q "$r/v2"; fill "$r/v2"
  g init -q "$r/v3"; fill "$r/v3"; g -C "$r/v3" update-index --skip-worktree src/app/util.c
  g init -q "$r/v4"; fill "$r/v4"; g -C "$r/v4" update-index --index-version 4
  g init -q --object-format=sha256 "$r/s"; fill "$r/s"
  g -C "$r/s" worktree add -q "$r/wt"; echo w >"$r/wt/w.txt"; g -C "$r/wt" add w.txt
  g init -q "$r/super"; echo t >"$r/super/t"; g -C "$r/super" submodule add -q "$r/v2" mod/v2
  g init -q "$r/split"; fill "$r/split"; g -C "$r/split" update-index --split-index
  i=0
  for index in $(find "$r" -name index -type f); do cp "$index" "$seeds/index-$i"; i=$((i + 1)); done
fi
echo "index fuzzer: $(ls "$seeds" | wc -l) seed indexes, ${seconds}s"
"$bin" -max_total_time="$seconds" -timeout=5 -artifact_prefix="$work/" -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$seeds" 2>&1 | tail -15
exit "${PIPESTATUS[0]}"
