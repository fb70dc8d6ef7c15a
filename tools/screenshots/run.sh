#!/usr/bin/env bash
# Runs the screenshot tool (build it first: ninja -C build fxn_screenshots); the pictures land in
# build/screenshots/screenshots/. Arguments go to the tool (--gtest_filter=Library.* picks a set).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/screenshots"
mkdir -p "$out"
cd "$out"
QT_QPA_PLATFORM=offscreen FXN_SOURCE_DIR="$root" FXN_BIN_DIR="$root/build/bin" \
  "$root/build/tools/fxn_screenshots" "$@"
echo "Pictures: $out/screenshots"
