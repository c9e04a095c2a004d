#!/usr/bin/env bash
# Renders the component gallery offscreen in light and dark into a folder.
# Usage: tests/gallery/shoot.sh [output folder]   (default: build/<name>/gallery)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$here/build/${ZELKOR_BUILD_NAME:-test}"
out="$(realpath -m "${1:-$build/gallery}")"
cmake --build "$build" --target ZelkorProTests >/dev/null
cd "$here/app/tests"
QT_QPA_PLATFORM=offscreen ZELKOR_GALLERY_OUT="$out" \
  "$build/app/ZelkorProTests" --gtest_filter='Appearance/ComponentGallery.*'
ls "$out"/gallery-*.png
