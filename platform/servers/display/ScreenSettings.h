#pragma once
// The screen settings the display server keeps in the machine's settings
// folder: each workspace's mode (size, colour space, refresh rate) and
// desktop colour, and the picture's position and size on the monitor. A
// change made with the commit flag is written here; the next boot starts
// from what the file holds.

#include "GraphicsDefs.h"

#include <ground/Status.h>
#include <ground/Types.h>

#include <string>

namespace yeb::display {

inline constexpr int32 kMaxWorkspaces = 32;
inline constexpr float kMinRefresh = 56;
inline constexpr float kMaxRefresh = 120;

struct ScreenMode {
    int32 width = 1024;
    int32 height = 768;
    color_space space = Y_RGB32;
    float refresh = 60;

    bool SameShape(const ScreenMode& other) const
    {
        return width == other.width && height == other.height && space == other.space;
    }
};

// Whether the server can show a screen of that size and space.
bool valid_screen_mode(int32 width, int32 height, color_space space);

struct ScreenSettings {
    ScreenMode modes[kMaxWorkspaces];
    rgb_color desktop[kMaxWorkspaces];
    uint8 crt[4] = {50, 50, 50, 50};

    ScreenSettings();
};

// The settings file of this system root ("" when there is no settings
// folder).
std::string screen_settings_path(bool create);
// Reads the file into `settings`: false when it is missing or unreadable
// (settings untouched); an entry that fails its checks keeps the value
// `settings` had.
bool read_screen_settings(const std::string& path, ScreenSettings* settings);
// Writes the whole file at once (a new file renamed over the old one),
// readable by the root's owner only.
status_t write_screen_settings(const std::string& path, const ScreenSettings& settings);
// Any of the server's settings files, written the same way.
status_t write_settings_file(const std::string& path, const void* bytes, size_t size);

}   // namespace yeb::display
