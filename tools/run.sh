#!/usr/bin/env bash
# Sets up, builds and boots the simulated machine as a desktop: the kernel
# service, the display server, the registrar, the net server, the file
# manager with the home folder open and the task bar.
#
#   bash tools/run.sh [--display | --headless]   boot the desktop
#   bash tools/run.sh PROGRAM [ARGUMENT...]      run one program in the machine
#
# With a display (DISPLAY set, or --display) the desktop shows in a live X
# window until that window is closed or Ctrl-C is pressed. Without one it
# boots headless, writes a screenshot into the current folder, prints its
# path and what is running, and stops. Everything it started stops with it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
here=$(pwd)
stage() { echo "run: $*" >&2; }

mode=auto
case "${1:-}" in
    --display) mode=live; shift ;;
    --headless) mode=headless; shift ;;
esac

cd "$top"
stage "setting up: checking the packages the build needs (installs missing ones)"
bash tools/setup.sh
stage "building (the first build takes a few minutes)"
bash tools/build.sh >&2

export VERDAN_ROOT=${VERDAN_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/verdan}
if [ ! -d "$VERDAN_ROOT/boot" ]; then
    stage "making the system root in $VERDAN_ROOT"
fi

if [ $# -gt 0 ]; then
    stage "booting the machine and running $1"
    cd "$here"
    exec "$top/build/bin/verdan" "$@"
fi

if [ "$mode" = auto ]; then
    if [ -n "${DISPLAY:-}" ]; then mode=live; else mode=headless; fi
fi
cd "$here"
if [ "$mode" = live ]; then
    stage "booting the desktop in a live window (close it or press Ctrl-C to stop)"
    exec "$top/build/bin/verdan" --display bootdesktop
fi
shot="$here/verdan-desktop.png"
stage "booting the desktop headless"
exec env -u DISPLAY "$top/build/bin/verdan" --headless bootdesktop --screenshot "$shot"
