// The display server on a card with an X window as its monitor: the window
// shows what the card scans out, in every depth of the card.

#include "DisplayControl.h"
#include "Screen.h"
#include "ground/Machine.h"

#include <testing/TestRoot.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>

using namespace verdan_test;
using yeb::display::DisplayControl;
using yeb::display::Screenshot;

namespace {

Window find_named(Display* display, Window parent, const char* name)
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
            found = find_named(display, children[i], name);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

}   // namespace

TEST(CardMonitor, TheXWindowShowsTheScanOut)
{
    MachineDescription machine;
    ASSERT_EQ(load_machine_description(&machine), Y_OK);
    MachineDescription card;
    ASSERT_EQ(card.Parse("card i model=imagine device=0x2339 variant=0\n"), Y_OK);
    machine.Put(card.devices[0]);
    ASSERT_EQ(save_machine_description(machine), Y_OK);
    Services services;
    std::string display;
    ASSERT_EQ(services.StartXvfb("800x600x24", &display), Y_OK);
    ASSERT_EQ(services.StartDisplay("640x480", DisplayBackend::X11,
                  {"--card", add_on_path("imagine.so"), "--x11", display}),
        Y_OK);
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Window window = 0;
    ASSERT_TRUE(wait_until([&] { return (window = find_named(x, DefaultRootWindow(x), "Verdan")) != 0; }, 10000000))
        << "no X window named Verdan";
    DisplayControl control;
    for (uint32 space : {0x400u, 0x1u, 0x20u}) {   // 640 x 480 at 32, 8 and 16 bits
        SCOPED_TRACE(space);
        ASSERT_EQ(set_screen_space(0, space), Y_OK);
        YScreen().SetDesktopColor(make_color(uint8(space * 7), 120, 200), false);
        auto shows = [&] {
            Screenshot shot;
            if (control.TakeScreenshot(-1, &shot) != Y_OK || shot.width != 640)
                return false;
            XImage* image = XGetImage(x, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
            if (image == nullptr)
                return false;
            bool same = true;
            for (int y = 0; y < 480 && same; y += 3) {
                for (int px = 0; px < 640 && same; px += 5) {
                    unsigned long pixel = XGetPixel(image, px, y);
                    const uint8* expected = shot.pixels.data() + (size_t(y) * 640 + size_t(px)) * 4;
                    same = ((pixel >> 16) & 0xff) == expected[2] && ((pixel >> 8) & 0xff) == expected[1]
                        && (pixel & 0xff) == expected[0];
                }
            }
            XDestroyImage(image);
            return same;
        };
        EXPECT_TRUE(wait_until(shows, 10000000)) << "the X window does not show what the card scans out";
    }
    XCloseDisplay(x);
}
