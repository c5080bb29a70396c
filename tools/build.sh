#!/usr/bin/env bash
# Configures and builds the main tree in build/ (Ninja, ccache when present).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
# A second run with no change, configure included, must do nothing (a step
# that is always out of date, or a file the configure rewrites, would relink
# its targets on every run).
cmake -S . -B build >/dev/null
if ! ninja -C build -n 2>/dev/null | grep -q "no work to do"; then
    echo "build: a build with no change still has work:" >&2
    ninja -C build -n -d explain 2>&1 | head -20 >&2
    exit 1
fi
