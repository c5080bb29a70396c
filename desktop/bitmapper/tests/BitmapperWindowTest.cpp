// Bitmapper started on its own, across processes: its settings view in the
// window "BMP Settings" at (100, 100), 200 by 150, with its three texts
// (goldens at 8 and 32 bits), and closing the window ends the program;
// under Xvfb the same with a real click on the close button.

#include "Bitmap.h"
#include "DisplayControl.h"
#include <testing/LabelFits.h>
#include "testing/PngGolden.h"

#include <ground/Kernel.h>

#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/XWindows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 60000000;

std::string ViewText(const DisplayControl& control, const WindowInfo& window, const char* name)
{
    std::vector<ViewInfo> views;
    control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
    for (const ViewInfo& view : views)
        if (view.name == name)
            return view.text.empty() ? view.label : view.text;
    return "(no view " + std::string(name) + ")";
}

}   // namespace

TEST(BitmapperWindow, TheSettingsWindowShowsItsViewAndClosingEndsTheProgram)
{
    for (const char* bits : {"32", "8"}) {
        SCOPED_TRACE(bits);
        Services services;
        ASSERT_EQ(services.StartDisplay(std::string("640x480x") + bits), Y_OK);
        team_id app = start_team(bin_path("Bitmapper"));
        ASSERT_GE(app, 0);
        DisplayControl control;
        WindowInfo window;
        ASSERT_EQ(control.WaitForWindow("BMP Settings", kWait, &window), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(control, window));
        ASSERT_EQ(control.Sync(window), Y_OK);
        // Resized to the view's extent.
        EXPECT_EQ(window.frame, YRect(100, 100, 300, 250));
        std::vector<ViewInfo> views;
        ASSERT_EQ(control.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts, "Bitmapper Settings"), Y_OK);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].frame, YRect(0, 0, 200, 150));
        for (const char* name : {"title", "info", "author"}) {
            std::string text = ViewText(control, window, name);
            EXPECT_FALSE(text.empty() || text.starts_with("(no view")) << name << ": " << text;
        }
        Screenshot shot = settled_screenshot(control, window.id, kWait);
        std::unique_ptr<YBitmap> content = content_bitmap(shot, window);
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(CompareWithGolden(*content, std::string("bitmapper_settings_") + bits));

        ASSERT_EQ(control.Close(window), Y_OK);
        status_t exitValue = -1;
        EXPECT_EQ(wait_team(app, kWait, &exitValue), Y_OK);
        EXPECT_EQ(exitValue, 0);
    }
}

TEST(BitmapperLive, ClosedWithARealClickUnderXvfb)
{
    ASSERT_TRUE(have_tool("xdotool", "xdotool"));
    Services services;
    std::string display;
    ASSERT_TRUE(start_live_display(services, "640x480x24", "640x480", &display));
    DisplayControl control;
    team_id app = -1;
    WindowInfo window;
    ASSERT_TRUE(start_with_window(control, bin_path("Bitmapper"), {}, "BMP Settings", kWait, &app, &window));
    std::string id = verdan_xdotool_window(display);
    ASSERT_FALSE(id.empty());

    // What the X server shows, for a person to look at: the settings view's
    // grey (222) inside the window.
    // BITMAPPER_LIVE_PICTURE names where a person wants the picture kept.
    Screenshot photo;
    EXPECT_TRUE(wait_until([&] {
        if (!keep_live_picture(display, "BITMAPPER_LIVE_PICTURE", &photo))
            return false;
        const uint8* p = &photo.pixels[(size_t(window.frame.top + 3) * photo.width + size_t(window.frame.left + 3)) * 4];
        return p[0] == 222 && p[1] == 222 && p[2] == 222;
    }, kWait));

    YPoint close((window.closeButton.left + window.closeButton.right) / 2,
        (window.closeButton.top + window.closeButton.bottom) / 2);
    ASSERT_EQ(x_click(display, id, close), 0);
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(app, kWait, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
}
