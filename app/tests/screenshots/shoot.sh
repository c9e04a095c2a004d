#!/usr/bin/env bash
# Saves screenshots of every domain and sub-tab of the main window, rendered offscreen.
# Usage: tests/screenshots/shoot.sh [--dark] [output folder]   (default: build/<name>/screenshots)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$here/build/${ZELKOR_BUILD_NAME:-test}"
args=()
if [ "${1:-}" = "--dark" ]; then args+=(--dark); shift; fi
out="${1:-$build/screenshots}"
cmake --build "$build" --target zelkor-pro-shots >/dev/null
QT_QPA_PLATFORM=offscreen exec "$build/app/zelkor-pro-shots" "${args[@]}" "$out"
