#pragma once
// For tests that watch the display server on a live X display (Xvfb):
// finding its X window by title and photographing what the window shows.
// Header only, so that only tests that use X link Xlib (X11::X11).

#include "DisplayControl.h"
#include "testing/TestRoot.h"

// GoogleTest before Xlib, whose macros (Bool, None, Status) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace verdan_test {

// The first window below `parent` (searched depth first) titled `name`; 0
// when there is none.
inline Window find_x_window(Display* display, Window parent, const char* name)
{
    Window root, up;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; i++) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title != nullptr) {
            if (strcmp(title, name) == 0)
                found = children[i];
            XFree(title);
        }
        if (found == 0)
            found = find_x_window(display, children[i], name);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// The X window's pixels as B, G, R, A rows, like a display server
// screenshot (taken with the X server's own XGetImage).
inline bool photograph_x_window(Display* display, Window window, yeb::display::Screenshot* shot)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    shot->width = attributes.width;
    shot->height = attributes.height;
    shot->frame = YRect(0, 0, attributes.width - 1, attributes.height - 1);
    shot->pixels.resize(size_t(shot->width) * shot->height * 4);
    for (int y = 0; y < shot->height; y++) {
        for (int x = 0; x < shot->width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            uint8* out = &shot->pixels[(size_t(y) * shot->width + x) * 4];
            out[0] = pixel & 0xff;
            out[1] = (pixel >> 8) & 0xff;
            out[2] = (pixel >> 16) & 0xff;
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    return true;
}

// Whether the photograph shows the screen at its top left, colour for
// colour, looking at every `stepX`th pixel of every `stepY`th row.
inline bool shows_screen(const yeb::display::Screenshot& photo, const yeb::display::Screenshot& screen,
    int stepX = 1, int stepY = 1)
{
    if (photo.width < screen.width || photo.height < screen.height)
        return false;
    for (int y = 0; y < screen.height; y += stepY) {
        for (int x = 0; x < screen.width; x += stepX) {
            const uint8* a = &photo.pixels[(size_t(y) * photo.width + x) * 4];
            const uint8* b = &screen.pixels[(size_t(y) * screen.width + x) * 4];
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2])
                return false;
        }
    }
    return true;
}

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

// Photographs what the X server shows of the window "Verdan" into `photo`
// and keeps it as PNG, for a person to look at: where the environment
// variable `keepVariable` names, else in the test root as "live.png".
inline ::testing::AssertionResult keep_live_picture(const std::string& display, const char* keepVariable,
    yeb::display::Screenshot* photo)
{
    Display* x11 = XOpenDisplay(display.c_str());
    if (x11 == nullptr)
        return ::testing::AssertionFailure() << "no X display " << display;
    Window verdan = find_x_window(x11, DefaultRootWindow(x11), "Verdan");
    bool taken = verdan != 0 && photograph_x_window(x11, verdan, photo);
    XCloseDisplay(x11);
    if (!taken)
        return ::testing::AssertionFailure() << "no window \"Verdan\" to photograph on " << display;
    const char* keep = getenv(keepVariable);
    std::string path = keep != nullptr ? keep : root_path() + "/live.png";
    if (yeb::display::DisplayControl::WritePNG(*photo, path.c_str()) != Y_OK)
        return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
}

}   // namespace verdan_test
