#!/usr/bin/env bash
# Sets up, builds and runs the system's most complete program so far.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/setup.sh
bash tools/build.sh
export VERDAN_ROOT=${VERDAN_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/verdan}
mkdir -p "$VERDAN_ROOT"
if [ -x build/bin/zqdisx86 ]; then
    exec build/bin/zqdisx86 "$@"
fi
echo "Nothing to run yet." >&2
