// The display server on a card with an X window as its monitor: the window
// shows what the card scans out, in every depth of the card.

#include "DisplayControl.h"
#include "Screen.h"

#include <testing/TestRoot.h>
#include <testing/XWindows.h>

using namespace verdan_test;
using yeb::display::DisplayControl;
using yeb::display::Screenshot;

TEST(CardMonitor, TheXWindowShowsTheScanOut)
{
    add_machine_devices("card i model=imagine device=0x2339 variant=0\n");
    Services services;
    std::string display;
    ASSERT_EQ(services.StartXvfb("800x600x24", &display), Y_OK);
    ASSERT_EQ(services.StartDisplay("640x480", DisplayBackend::X11,
                  {"--card", add_on_path("imagine.so"), "--x11", display}),
        Y_OK);
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    Window window = 0;
    ASSERT_TRUE(
        wait_until([&] { return (window = find_x_window(x, DefaultRootWindow(x), "Verdan")) != 0; }, 10000000))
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
            Screenshot photo;
            return photograph_x_window(x, window, &photo) && shows_screen(photo, shot, 5, 3);
        };
        EXPECT_TRUE(wait_until(shows, 10000000)) << "the X window does not show what the card scans out";
    }
    XCloseDisplay(x);
}
