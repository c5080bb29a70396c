// Porterly's command line, web folder choice and settings.

#include "PTStartup.h"

#include "PTServer.h"
#include "ground/SystemRoot.h"
#include "sockit/NetSettings.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace porterly {

Options scan_options(int argc, const char* const* argv)
{
    Options options;
    // Starts at 1 because argv[0] is the program's name; porterly-host puts it at the front of the
    // list it passes on.
    for (int i = 1; i < argc && argv[i][0] == '-'; i++) {
        // A "-d" with nothing after it is skipped like an unknown option; when "-d" is repeated,
        // the last one wins.
        if (strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
            options.haveFolder = true;
            options.folder = argv[++i];
        }
    }
    return options;
}

std::string choose_web_folder(const Options& options, FolderSource* source, bool* exists)
{
    if (options.haveFolder) {
        *source = FolderSource::kCommandLine;
        *exists = true;
        return options.folder;
    }
    char buffer[1024];
    std::string folder;
    if (find_net_setting(nullptr, "porterly", "startdir", buffer, sizeof buffer)) {
        *source = FolderSource::kSettings;
        folder = buffer;
    } else {
        *source = FolderSource::kDefault;
        folder = kDefaultFolder;
    }
    // Only the test uses the mapped path: the folder is returned as written, since the server maps
    // it again for each request.
    struct stat info;
    *exists = stat(map_system_path(folder).c_str(), &info) == 0;
    return folder;
}

void save_server_settings(PTServer& server)
{
    set_net_setting(nullptr, "porterly", nullptr, nullptr);
    // WebFolder copies the text under the folder lock, so the lock is not held while the settings
    // are written.
    std::string folder;
    if (server.WebFolder(&folder))
        set_net_setting(nullptr, "porterly", "startdir", folder.c_str());
    else
        set_net_setting(nullptr, "porterly", "startdir", nullptr);
}

std::string format_window_setting(const WindowSetting& setting)
{
    // Room enough: the largest float takes 47 characters with its sign, so the whole line stays
    // below 300.
    char text[512];
    snprintf(text, sizeof text, "%ld %f %f %f %f %f %f", setting.zoomed ? 1L : 0L, setting.savedWidth,
        setting.savedHeight, setting.left, setting.right, setting.top, setting.bottom);
    return text;
}

bool parse_window_setting(const std::string& text, WindowSetting* setting)
{
    long zoomed = 0;
    // Read into a local first, so a text that breaks off, such as "1 640 480" (three values),
    // leaves *setting untouched.
    WindowSetting read;
    if (sscanf(text.c_str(), "%ld %f %f %f %f %f %f", &zoomed, &read.savedWidth, &read.savedHeight, &read.left,
            &read.right, &read.top, &read.bottom)
        != 7)
        return false;
    read.zoomed = zoomed != 0;
    *setting = read;
    return true;
}

}   // namespace porterly
