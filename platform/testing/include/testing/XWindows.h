#pragma once
// For tests that watch the display server on a live X display (Xvfb):
// finding its X window by title and photographing what the window shows.
// Header only, so that only tests that use X link Xlib (X11::X11).

#include "DisplayControl.h"
#include "testing/LiveDisplay.h"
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
