// The screen window across teams: it takes the screen in 8-bit 1024 x 768,
// what its program draws into the frame buffer shows in screenshots, a
// workspace switch disconnects it (the program has stopped drawing when the
// hook returns) and back connects it again, and quitting restores the mode.

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "DisplayControl.h"
#include "Screen.h"
#include "ground/Kernel.h"

#include <sstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {

int count_lines(const std::string& file, const std::string& prefix)
{
    std::istringstream in(read_file(file));
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.rfind(prefix, 0) == 0;
    return n;
}

bool pixel_is(const Screenshot& shot, int x, int y, rgb_color c)
{
    const uint8* p = &shot.pixels[(size_t(y) * size_t(shot.width) + size_t(x)) * 4];
    return p[0] == c.blue && p[1] == c.green && p[2] == c.red;
}

}   // namespace

TEST(WindowScreenTest, TakesTheScreenAndGivesItBack)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("640x480"), Y_OK);
    std::string log = root_path() + "/screen.log";
    team_id host = start_team(test_bin_path("play_screen_host"), {log});
    ASSERT_GE(host, 0);
    ASSERT_TRUE(wait_for_line(log, "connected 1024x768 bpp=8 bpr=1024 low=1", 20000000)) << read_file(log);

    DisplayControl control;
    YScreen screen;
    rgb_color live = screen.ColorForIndex(63);
    rgb_color band = screen.ColorForIndex(100);
    Screenshot shot;
    ASSERT_TRUE(wait_until(
        [&] {
            return control.TakeScreenshot(-1, &shot) == Y_OK && shot.width == 1024 && shot.height == 768
                && pixel_is(shot, 10, 0, live) && pixel_is(shot, 700, 300, band);
        },
        10000000));

    // Another workspace: the program is told before the screen changes and
    // has stopped drawing when the hook returns.
    ASSERT_EQ(control.ActivateWorkspace(1), Y_OK);
    ASSERT_TRUE(wait_until([&] { return count_lines(log, "disconnected after") == 1; }, 10000000));
    ASSERT_EQ(control.TakeScreenshot(-1, &shot), Y_OK);
    EXPECT_FALSE(pixel_is(shot, 700, 300, band));
    ASSERT_EQ(control.ActivateWorkspace(0), Y_OK);
    ASSERT_TRUE(wait_until([&] { return count_lines(log, "connected 1024x768") == 2; }, 10000000));

    // A key quits the program: disconnected first, then the old mode.
    ASSERT_EQ(control.PressKey(0x3c), Y_OK);
    ASSERT_TRUE(wait_for_line(log, "quit", 20000000)) << read_file(log);
    EXPECT_EQ(count_lines(log, "disconnected after"), 2);
    ASSERT_TRUE(wait_until(
        [&] { return control.TakeScreenshot(-1, &shot) == Y_OK && shot.width == 640 && shot.height == 480; },
        10000000));
    EXPECT_EQ(wait_team(host, 10000000), Y_OK);
}

// The mode taken from is given back as it was, also one that no screen space
// names: another size, or a depth that screen spaces do not tell apart.
TEST(WindowScreenTest, GivesBackAModeNoScreenSpaceNames)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("640x480"), Y_OK);
    DisplayControl control;
    YScreen screen;
    const display_mode modes[] = {
        {1280, 800, Y_RGB32, 60},
        {1024, 768, Y_RGB24, 60},
        {800, 600, Y_RGB15, 60},
    };
    for (const display_mode& mode : modes) {
        SCOPED_TRACE(std::to_string(mode.virtual_width) + "x" + std::to_string(mode.virtual_height) + " space "
            + std::to_string(mode.space));
        ASSERT_EQ(screen.SetMode(&mode), Y_OK);
        std::string log = root_path() + "/screen.log";
        unlink(log.c_str());
        team_id host = start_team(test_bin_path("play_screen_host"), {log});
        ASSERT_GE(host, 0);
        ASSERT_TRUE(wait_for_line(log, "connected 1024x768 bpp=8 bpr=1024 low=1", 20000000)) << read_file(log);
        ASSERT_EQ(control.PressKey(0x3c), Y_OK);
        ASSERT_TRUE(wait_for_line(log, "quit", 20000000)) << read_file(log);
        EXPECT_EQ(wait_team(host, 10000000), Y_OK);
        display_mode now = {};
        ASSERT_EQ(screen.GetMode(&now), Y_OK);
        EXPECT_EQ(now.virtual_width, mode.virtual_width);
        EXPECT_EQ(now.virtual_height, mode.virtual_height);
        EXPECT_EQ(now.space, mode.space);
    }
}
