#!/usr/bin/env bash
# Sets up, builds and runs every test: the main tree under ctest, then the
# fuzz targets and sanitizer tests built with clang in build/san.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/setup.sh
bash tools/build.sh
jobs=$(nproc)
status=0
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600 || status=1

cmake -S . -B build/san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVERDAN_SANITIZE=ON -DVERDAN_FUZZ=ON -DVERDAN_BENCHMARKS=OFF >/dev/null
cmake --build build/san -j "$jobs" --target fuzz-all sanitize-all
ctest --test-dir build/san -j "$jobs" -L 'fuzz|sanitize' --output-on-failure --timeout 600 --no-tests=ignore || status=1
exit $status
