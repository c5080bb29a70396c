#!/usr/bin/env bash
# Sets up, builds and runs every test: the main tree under ctest, then the
# fuzz targets and sanitizer tests built with clang in build/san. Ends with one
# line "tests: N passed, N failed" over both runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/setup.sh
bash tools/build.sh
jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600 2>&1 | tee "$logs/main.log" || status=1
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

cmake -S . -B build/san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVERDAN_SANITIZE=ON -DVERDAN_FUZZ=ON -DVERDAN_BENCHMARKS=OFF >/dev/null
cmake --build build/san -j "$jobs" --target fuzz-all sanitize-all
ctest --test-dir build/san -j "$jobs" -L 'fuzz|sanitize' --output-on-failure --timeout 600 \
    --no-tests=ignore 2>&1 | tee "$logs/san.log" || status=1
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1

# ctest's summary: "NN% tests passed, F tests failed out of T"
passed=0
failed=0
for log in "$logs"/*.log; do
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
    [ -n "$line" ] || continue
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    failed=$((failed + f))
    passed=$((passed + t - f))
done
[ "$failed" -eq 0 ] || status=1
# Name the failures again at the very end, where a cut log still shows them.
for log in "$logs"/*.log; do
    sed -n '/The following tests FAILED:/,/^Errors while running CTest/p' "$log"
done
# And, a line each, how each failed: its first failure and what it said.
for log in "$logs"/*.log; do
    sed -n '/The following tests FAILED:/,/^Errors while running CTest/p' "$log" |
        sed -nE 's/^[[:space:]]*[0-9]+ - ([^ ]+) .*/\1/p' |
        while read -r name; do
            why=$(awk -v name="$name" '
                $0 == "[ RUN      ] " name { inside = 1; next }
                inside && /^\[  FAILED  \]/ { exit }
                inside && /: Failure$/ { taken = 1 }
                inside && taken && lines < 14 { printf "%s | ", $0; lines++ }
                inside && /^Test timeout|Child aborted|Segmentation/ { print; exit }
            ' "$log" | cut -c1-1500)
            echo "why $name: ${why:-(no failure line)}"
        done
done
echo "tests: $passed passed, $failed failed"
exit $status
