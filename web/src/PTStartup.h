#pragma once
// Porterly's start-up and settings, apart from its window: the command line,
// the web folder chosen from "-d", "startdir" or the default, and the
// settings written at quit (section "porterly" of the network settings file).

#include <string>

class PTServer;

namespace porterly {

constexpr const char* kDefaultFolder = "/boot/home/public_html";
constexpr int kBacklog = 32;

// Options from the first argument on: "-d" takes the next argument as the
// web folder; other '-' arguments are skipped; the scan stops at the first
// argument that does not begin with '-'. Empty when no "-d" was given.
struct Options {
    bool haveFolder = false;
    std::string folder;
};
Options scan_options(int argc, const char* const* argv);

enum class FolderSource { kCommandLine, kSettings, kDefault };

// The web folder for this run: "-d" unchanged, else "startdir", else the
// default. *exists tells whether a settings or default folder exists (a
// "-d" folder is taken without a test).
std::string choose_web_folder(const Options& options, FolderSource* source, bool* exists);

// Writes "startdir" (removed when there is no folder).
void save_server_settings(PTServer& server);

// The status window's "window" setting: the zoomed flag, the size to zoom
// back to, and the frame.
struct WindowSetting {
    bool zoomed = true;
    float savedWidth = 0;
    float savedHeight = 0;
    float left = 0, right = 0, top = 0, bottom = 0;
};
// "%ld %f %f %f %f %f %f": flag, saved width and height, left, right, top,
// bottom.
std::string format_window_setting(const WindowSetting& setting);
// False unless all seven numbers are there.
bool parse_window_setting(const std::string& text, WindowSetting* setting);

}   // namespace porterly
