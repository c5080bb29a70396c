// find_directory: the standard folders of the boot volume.

#include "ground/FindDirectory.h"

#include "ground/SystemRoot.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

struct Folder {
    directory_which which;
    const char* path;
};

const Folder kFolders[] = {
    {Y_DESKTOP_DIRECTORY, "/boot/home/Desktop"},
    {Y_TRASH_DIRECTORY, "/boot/home/Desktop/Trash"},

    {Y_SYSTEM_DIRECTORY, "/boot/verdan"},
    {Y_SYSTEM_SYSTEM_DIRECTORY, "/boot/verdan/system"},
    {Y_SYSTEM_ADDONS_DIRECTORY, "/boot/verdan/system/add-ons"},
    {Y_SYSTEM_BOOT_DIRECTORY, "/boot/verdan/system/boot"},
    {Y_SYSTEM_FONTS_DIRECTORY, "/boot/verdan/etc/fonts"},
    {Y_SYSTEM_LIB_DIRECTORY, "/boot/verdan/system/lib"},
    {Y_SYSTEM_SERVERS_DIRECTORY, "/boot/verdan/system/servers"},
    {Y_SYSTEM_APPS_DIRECTORY, "/boot/verdan/apps"},
    {Y_SYSTEM_BIN_DIRECTORY, "/boot/verdan/bin"},
    {Y_SYSTEM_ETC_DIRECTORY, "/boot/verdan/etc"},
    {Y_SYSTEM_DOCUMENTATION_DIRECTORY, "/boot/verdan/documentation"},
    {Y_SYSTEM_PREFERENCES_DIRECTORY, "/boot/verdan/preferences"},
    {Y_SYSTEM_TRANSLATORS_DIRECTORY, "/boot/verdan/system/add-ons/Translators"},
    {Y_SYSTEM_MEDIA_NODES_DIRECTORY, "/boot/verdan/system/add-ons/media"},
    {Y_SYSTEM_SOUNDS_DIRECTORY, "/boot/verdan/etc/sounds"},

    {Y_COMMON_DIRECTORY, "/boot/home/config"},
    {Y_COMMON_SYSTEM_DIRECTORY, "/boot/home/config"},
    {Y_COMMON_ADDONS_DIRECTORY, "/boot/home/config/add-ons"},
    {Y_COMMON_BOOT_DIRECTORY, "/boot/home/config/boot"},
    {Y_COMMON_FONTS_DIRECTORY, "/boot/home/config/fonts"},
    {Y_COMMON_LIB_DIRECTORY, "/boot/home/config/lib"},
    {Y_COMMON_SERVERS_DIRECTORY, "/boot/home/config/servers"},
    {Y_COMMON_BIN_DIRECTORY, "/boot/home/config/bin"},
    {Y_COMMON_ETC_DIRECTORY, "/boot/home/config/etc"},
    {Y_COMMON_DOCUMENTATION_DIRECTORY, "/boot/home/config/documentation"},
    {Y_COMMON_SETTINGS_DIRECTORY, "/boot/home/config/settings"},
    {Y_COMMON_DEVELOP_DIRECTORY, "/boot/develop"},
    {Y_COMMON_LOG_DIRECTORY, "/boot/var/log"},
    {Y_COMMON_SPOOL_DIRECTORY, "/boot/var/spool"},
    {Y_COMMON_TEMP_DIRECTORY, "/boot/var/tmp"},
    {Y_COMMON_VAR_DIRECTORY, "/boot/var"},
    {Y_COMMON_TRANSLATORS_DIRECTORY, "/boot/home/config/add-ons/Translators"},
    {Y_COMMON_MEDIA_NODES_DIRECTORY, "/boot/home/config/add-ons/media"},
    {Y_COMMON_SOUNDS_DIRECTORY, "/boot/home/config/sounds"},

    {Y_USER_DIRECTORY, "/boot/home"},
    {Y_USER_CONFIG_DIRECTORY, "/boot/home/config"},
    {Y_USER_ADDONS_DIRECTORY, "/boot/home/config/add-ons"},
    {Y_USER_BOOT_DIRECTORY, "/boot/home/config/boot"},
    {Y_USER_FONTS_DIRECTORY, "/boot/home/config/fonts"},
    {Y_USER_LIB_DIRECTORY, "/boot/home/config/lib"},
    {Y_USER_SETTINGS_DIRECTORY, "/boot/home/config/settings"},
    {Y_USER_TASK_BAR_DIRECTORY, "/boot/home/config/menu"},
    {Y_USER_TRANSLATORS_DIRECTORY, "/boot/home/config/add-ons/Translators"},
    {Y_USER_MEDIA_NODES_DIRECTORY, "/boot/home/config/add-ons/media"},
    {Y_USER_SOUNDS_DIRECTORY, "/boot/home/config/sounds"},

    {Y_APPS_DIRECTORY, "/boot/apps"},
    {Y_PREFERENCES_DIRECTORY, "/boot/preferences"},
    {Y_UTILITIES_DIRECTORY, "/boot/utilities"},
};

}   // namespace

std::string find_directory_system_path(directory_which which)
{
    for (const Folder& f : kFolders)
        if (f.which == which)
            return f.path;
    return {};
}

status_t find_directory(directory_which which, std::string* path, bool createIt)
{
    if (!path)
        return Y_BAD_VALUE;
    std::string systemPath = find_directory_system_path(which);
    if (systemPath.empty())
        return Y_BAD_VALUE;
    if (system_root().empty())
        return Y_NO_INIT;
    std::string host = map_system_path(systemPath);
    if (createIt) {
        status_t r = make_folders(host);
        if (r != Y_OK)
            return r;
    }
    *path = host;
    return Y_OK;
}

status_t find_directory(directory_which which, char* path, int32 length, bool createIt)
{
    if (!path || length <= 0)
        return Y_BAD_VALUE;
    std::string host;
    status_t r = find_directory(which, &host, createIt);
    if (r != Y_OK)
        return r;
    if (host.size() + 1 > (size_t)length)
        return Y_NAME_TOO_LONG;
    memcpy(path, host.c_str(), host.size() + 1);
    return Y_OK;
}
