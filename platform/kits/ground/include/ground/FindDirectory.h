#pragma once
// find_directory: the system's standard folders by code. Every path lies in
// the system root (see SystemRoot.h) and is returned as a host path there.
//
// Layout of the boot volume (system paths):
//   /boot/home                  user (3000); Desktop (0) with Trash (1)
//   /boot/home/config           user config (3001) and the common folders
//                               (2000...): settings, etc, add-ons, boot, ...
//   /boot/verdan                system (1000): apps, bin, etc, preferences,
//                               documentation; system/ (1001) with add-ons,
//                               boot, lib, servers
//   /boot/var                   common var (2015): log, spool, tmp
//   /boot/apps, /boot/preferences, /boot/utilities, /boot/develop

#include "ground/Status.h"
#include "ground/Types.h"

#include <string>

enum directory_which : int32 {
    // per volume
    Y_DESKTOP_DIRECTORY = 0,
    Y_TRASH_DIRECTORY = 1,

    // the system's own folders
    Y_SYSTEM_DIRECTORY = 1000,
    Y_SYSTEM_SYSTEM_DIRECTORY = 1001,
    Y_SYSTEM_ADDONS_DIRECTORY = 1002,
    Y_SYSTEM_BOOT_DIRECTORY = 1003,
    Y_SYSTEM_FONTS_DIRECTORY = 1004,
    Y_SYSTEM_LIB_DIRECTORY = 1005,
    Y_SYSTEM_SERVERS_DIRECTORY = 1006,
    Y_SYSTEM_APPS_DIRECTORY = 1007,
    Y_SYSTEM_BIN_DIRECTORY = 1008,
    Y_SYSTEM_ETC_DIRECTORY = 1009,
    Y_SYSTEM_DOCUMENTATION_DIRECTORY = 1010,
    Y_SYSTEM_PREFERENCES_DIRECTORY = 1011,
    Y_SYSTEM_TRANSLATORS_DIRECTORY = 1012,
    Y_SYSTEM_MEDIA_NODES_DIRECTORY = 1013,
    Y_SYSTEM_SOUNDS_DIRECTORY = 1014,

    // shared by every user
    Y_COMMON_DIRECTORY = 2000,
    Y_COMMON_SYSTEM_DIRECTORY = 2001,
    Y_COMMON_ADDONS_DIRECTORY = 2002,
    Y_COMMON_BOOT_DIRECTORY = 2003,
    Y_COMMON_FONTS_DIRECTORY = 2004,
    Y_COMMON_LIB_DIRECTORY = 2005,
    Y_COMMON_SERVERS_DIRECTORY = 2006,
    Y_COMMON_BIN_DIRECTORY = 2007,
    Y_COMMON_ETC_DIRECTORY = 2008,
    Y_COMMON_DOCUMENTATION_DIRECTORY = 2009,
    Y_COMMON_SETTINGS_DIRECTORY = 2010,
    Y_COMMON_DEVELOP_DIRECTORY = 2011,
    Y_COMMON_LOG_DIRECTORY = 2012,
    Y_COMMON_SPOOL_DIRECTORY = 2013,
    Y_COMMON_TEMP_DIRECTORY = 2014,
    Y_COMMON_VAR_DIRECTORY = 2015,
    Y_COMMON_TRANSLATORS_DIRECTORY = 2016,
    Y_COMMON_MEDIA_NODES_DIRECTORY = 2017,
    Y_COMMON_SOUNDS_DIRECTORY = 2018,

    // the user's
    Y_USER_DIRECTORY = 3000,
    Y_USER_CONFIG_DIRECTORY = 3001,
    Y_USER_ADDONS_DIRECTORY = 3002,
    Y_USER_BOOT_DIRECTORY = 3003,
    Y_USER_FONTS_DIRECTORY = 3004,
    Y_USER_LIB_DIRECTORY = 3005,
    Y_USER_SETTINGS_DIRECTORY = 3006,
    Y_USER_TASK_BAR_DIRECTORY = 3007,   // the task bar's menu folder
    Y_USER_TRANSLATORS_DIRECTORY = 3008,
    Y_USER_MEDIA_NODES_DIRECTORY = 3009,
    Y_USER_SOUNDS_DIRECTORY = 3010,

    // application folders
    Y_APPS_DIRECTORY = 4000,
    Y_PREFERENCES_DIRECTORY = 4001,
    Y_UTILITIES_DIRECTORY = 4002,
};

// Writes the folder's host path (inside the system root) into path, whether
// or not it exists; with createIt the folder and its parents are made when
// missing. The volume argument of the platform's call is left out: every
// folder here is on the boot volume. Errors: Y_BAD_VALUE (unknown code or
// null buffer), Y_NAME_TOO_LONG (buffer too small), or the errno of a failed
// mkdir as a status.
status_t find_directory(directory_which which, char* path, int32 length, bool createIt);
inline status_t find_directory(int32 which, char* path, int32 length, bool createIt)
{
    return find_directory((directory_which)which, path, length, createIt);
}
// C++ form.
status_t find_directory(directory_which which, std::string* path, bool createIt = false);
// The folder's system path ("/boot/home/config/settings"); empty for an
// unknown code.
std::string find_directory_system_path(directory_which which);
