#!/bin/sh
# Starts Pellam Transceiver at boot: adds a line to the user's boot script.
#   setup.sh TRANSCEIVER_PATH USER_BOOT_FOLDER
# Both paths are taken as they stand; the line quotes the program's path.
app=$1
boot=$2
[ -n "$app" ] && [ -n "$boot" ] || exit 1
mkdir -p -- "$boot" || exit 1
script=$boot/UserBootscript
quoted=$(printf '%s' "$app" | sed "s/'/'\\\\''/g")
printf "'%s' & # Pellam Transceiver\n" "$quoted" >> "$script" || exit 1
chmod 755 -- "$script"
