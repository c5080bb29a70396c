#pragma once
// Starting the display server before a program (the launcher's step).

#include <ground/Status.h>
#include <ground/Types.h>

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
