#!/usr/bin/env bash
# Sets up, builds, boots the simulated machine and runs its most complete
# program so far: zqdisx86. With no arguments it assembles a sample object
# into the system root and disassembles it; arguments go to zqdisx86.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash tools/setup.sh
bash tools/build.sh
export VERDAN_ROOT=${VERDAN_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/verdan}
mkdir -p "$VERDAN_ROOT/boot/home"
if [ $# -eq 0 ]; then
    sample="$VERDAN_ROOT/boot/home/hello.obj"
    nasm -f win32 -o "$sample" tools/samples/hello.asm
    set -- "$sample"
fi
exec build/bin/verdan zqdisx86 "$@"
