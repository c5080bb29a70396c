// The gallery on a live X display: the display server's X11 backend under
// Xvfb shows the gallery's window, and a photograph of the X window (taken
// with the X server's own XGetImage) has the very pixels the display server
// composed. The photograph is left in the test's root as gallery-x11.png.

#include "DisplayControl.h"
#include "DisplayLaunch.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

using namespace yeb::display;

namespace {

Window FindNamed(Display* display, Window root, const char* name)
{
    Window parent, rootReturn, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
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
            found = FindNamed(display, children[i], name);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// The X window's pixels as B, G, R, A rows, like a display server screenshot.
bool Photograph(Display* display, Window window, Screenshot* shot)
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

// Whether the photograph shows the composed screen at its top left.
bool SameScreen(const Screenshot& photo, const Screenshot& screen)
{
    if (photo.width < screen.width || photo.height < screen.height)
        return false;
    for (int y = 0; y < screen.height; y++) {
        for (int x = 0; x < screen.width; x++) {
            const uint8* a = &photo.pixels[(size_t(y) * photo.width + x) * 4];
            const uint8* b = &screen.pixels[(size_t(y) * screen.width + x) * 4];
            if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2])
                return false;
        }
    }
    return true;
}

TEST(GalleryX11Test, TheGalleryShowsInALiveXWindow)
{
    verdan_test::Services services;
    std::string displayName;
    ASSERT_EQ(services.StartXvfb("900x600x24", &displayName), Y_OK);
    Display* x = XOpenDisplay(displayName.c_str());
    ASSERT_NE(x, nullptr) << "cannot open " << displayName;
    ASSERT_EQ(services.StartDisplay("800x520", DisplayBackend::X11, {"--x11", displayName}), Y_OK);
    team_id team = verdan_test::start_team(verdan_test::bin_path("gallery"),
        {"--log", verdan_test::root_path() + "/gallery.log", "--state", "marked"});
    ASSERT_GE(team, 0);
    DisplayControl control;
    WindowInfo window;
    ASSERT_EQ(control.WaitForWindow("Gallery", 20000000, &window), Y_OK);

    Window live = 0;
    ASSERT_TRUE(verdan_test::wait_until([&] { return (live = FindNamed(x, DefaultRootWindow(x), "Verdan")) != 0; },
        20000000))
        << "no X window named Verdan";
    // Once the gallery has drawn (its panel colour inside its frame), the X
    // window shows what the server composed.
    int32 px = int32(window.frame.left) + 5, py = int32(window.frame.top) + 5;
    auto drawn = [&](const Screenshot& shot) {
        if (px >= shot.width || py >= shot.height)
            return false;
        const uint8* pixel = &shot.pixels[(size_t(py) * shot.width + px) * 4];
        return pixel[0] == 216 && pixel[1] == 216 && pixel[2] == 216;
    };
    Screenshot screen, photo;
    bool same = verdan_test::wait_until(
        [&] {
            return control.TakeScreenshot(-1, &screen) == Y_OK && drawn(screen) && Photograph(x, live, &photo)
                && SameScreen(photo, screen);
        },
        20000000);
    std::string path = verdan_test::root_path() + "/gallery-x11.png";
    ASSERT_EQ(DisplayControl::WritePNG(photo, path.c_str()), Y_OK);
    if (const char* keep = getenv("VERDAN_KEEP_PHOTO"))
        DisplayControl::WritePNG(photo, keep);
    EXPECT_TRUE(same) << "the X window does not show the gallery as the server composed it";
    EXPECT_TRUE(drawn(photo));
    verdan_test::stop_team(team);
    XCloseDisplay(x);
}

}   // namespace
