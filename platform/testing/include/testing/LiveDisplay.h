#pragma once
// For tests that run the display server live on an X display (Xvfb) and
// drive it with xdotool's real clicks and keys. Needs no Xlib: the pictures
// the X server shows are taken with testing/XWindows.h.

#include "DisplayControl.h"
#include "testing/TestRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace verdan_test {

// An Xvfb of `xvfbSize` ("800x600x24") and the display server showing a
// screen of `screen` in a live window on it; the X display in `display`.
inline ::testing::AssertionResult start_live_display(Services& services, const std::string& xvfbSize,
    const std::string& screen, std::string* display)
{
    status_t status = services.StartXvfb(xvfbSize, display);
    if (status != Y_OK)
        return ::testing::AssertionFailure() << "no Xvfb: " << status;
    status = services.StartDisplay(screen, DisplayBackend::X11, {"--x11", *display});
    if (status != Y_OK)
        return ::testing::AssertionFailure() << "no display server on " << *display << ": " << status;
    return ::testing::AssertionSuccess();
}

// Starts the program PROGRAM (a path) with ARGS and waits until its window
// TITLE is shown with its first picture in; the team goes to *team (for the
// test to stop) and the window to *window.
inline ::testing::AssertionResult start_with_window(const yeb::display::DisplayControl& control,
    const std::string& program, const std::vector<std::string>& args, const char* title, bigtime_t timeout,
    team_id* team, yeb::display::WindowInfo* window)
{
    *team = start_team(program, args);
    if (*team < 0)
        return ::testing::AssertionFailure() << "cannot start " << program << ": " << *team;
    status_t status = control.WaitForWindow(title, timeout, window);
    if (status != Y_OK)
        return ::testing::AssertionFailure() << "no window " << title << ": " << status;
    status = control.Sync(*window);
    if (status != Y_OK)
        return ::testing::AssertionFailure() << "window " << title << " does not answer: " << status;
    return ::testing::AssertionSuccess();
}

// A real click of the first button with xdotool at `where` (screen
// coordinates) in the X window `id`; the command's exit status.
inline int x_click(const std::string& display, const std::string& id, YPoint where)
{
    return run_shell("DISPLAY=" + display + " xdotool mousemove --window " + id + " "
        + std::to_string(int(where.x)) + " " + std::to_string(int(where.y)) + " click 1").status;
}

// The X window id (as xdotool names it, for its --window) of the display
// server's window "Verdan" on `display`, waited for up to 30 seconds (the
// window takes its name a moment after the server starts); empty when
// there is none.
inline std::string verdan_xdotool_window(const std::string& display)
{
    std::string id;
    wait_until([&] {
        id = run_command("DISPLAY=" + display + " xdotool search --name '^Verdan$' | head -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        return !id.empty();
    }, 30000000);
    return id;
}

}   // namespace verdan_test
