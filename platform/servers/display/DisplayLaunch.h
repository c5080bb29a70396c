#pragma once
// Starting the display server before a program (the launcher's step).

#include "GraphicsDefs.h"

#include <ground/Status.h>
#include <ground/Types.h>

#include <string>

enum class DisplayBackend {
    Automatic,   // X11 when DISPLAY is set, else headless
    Headless,
    X11,
};

// Starts `serverPath` (the display_server program) as a team of the system
// and waits until it serves (at most five seconds). A display server that
// already runs is kept: Y_OK and *team is -1. `extraArguments` (may be
// null) are passed on, e.g. {"--size", "800x600", nullptr}.
status_t start_display_server(const char* serverPath, DisplayBackend backend, team_id* team,
    const char* const* extraArguments = nullptr);
// Asks the display server to quit and waits for its team (if given).
status_t stop_display_server(team_id team);

// A screen mode as a person writes it: "WIDTHxHEIGHT" or
// "WIDTHxHEIGHTxBITS", bits 8, 15, 16, 24 or 32 (*bitsGiven false and 32
// bits when left out); sizes from 1 to 8192. False for anything else.
bool parse_screen_mode(const char* text, int32* width, int32* height, color_space* space,
    bool* bitsGiven = nullptr);
// The same text for a mode ("1024x768x32").
std::string screen_mode_text(int32 width, int32 height, color_space space);
