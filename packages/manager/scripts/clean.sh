#!/bin/sh
# Undoes setup.sh: removes the transceiver's line from the user's boot
# script; succeeds when there is nothing to remove.
#   clean.sh TRANSCEIVER_PATH USER_BOOT_FOLDER
boot=$2
script=$boot/UserBootscript
[ -f "$script" ] || exit 0
kept=$(mktemp "$script.XXXXXX") || exit 1
grep -v ' & # Pellam Transceiver$' -- "$script" > "$kept"
chmod 755 -- "$kept"
mv -f -- "$kept" "$script"
