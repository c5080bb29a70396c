// The gallery on a live X display: the display server's X11 backend under
// Xvfb shows the gallery's window, and a photograph of the X window (taken
// with the X server's own XGetImage) has the very pixels the display server
// composed. The photograph is left in the test's root as gallery-x11.png.

#include "DisplayControl.h"
#include "DisplayLaunch.h"

#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <string>

using namespace yeb::display;

namespace {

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
    ASSERT_TRUE(verdan_test::wait_until(
        [&] { return (live = verdan_test::find_x_window(x, DefaultRootWindow(x), "Verdan")) != 0; }, 20000000))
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
            return control.TakeScreenshot(-1, &screen) == Y_OK && drawn(screen)
                && verdan_test::photograph_x_window(x, live, &photo) && verdan_test::shows_screen(photo, screen);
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
