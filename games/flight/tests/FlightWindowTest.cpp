// The harness's windows: the same game as without windows, shown frame by
// frame in "Flight" with its head-up display and in "Flight Map".

#include "DisplayControl.h"
#include "FlightRamps.h"

#include <testing/LabelFits.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace verdan_test;

namespace {

// A window's screenshot includes its frame: the content is the bottom
// width x height pixels inside the border.
const uint8_t* content_pixel(const yeb::display::Screenshot& shot, int width, int height, int x, int y)
{
    int border = (shot.width - width) / 2;
    int top = shot.height - height - border;
    return &shot.pixels[(size_t(top + y) * size_t(shot.width) + size_t(border + x)) * 4];
}

std::string frame_lines(const std::string& output)
{
    std::istringstream in(output);
    std::string line, lines;
    while (std::getline(in, line))
        if (line.rfind("frame ", 0) == 0)
            lines += line + "\n";
    return lines;
}

}   // namespace

TEST(FlightWindowTest, TheWindowedGameIsTheSameGameWithItsHudAndMap)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("1024x768"), Y_OK);
    std::string harness = "'" + bin_path("flightharness") + "' --size 32 --seed 5 --game 6 --turn 20 --fire";
    std::string plain = run_command(harness + " --frames 60");
    std::string out = root_path() + "/windowed.out";
    team_id team = start_team("/bin/sh", {"-c", "exec " + harness + " --frames 60 --frame-ms 30 --window >'" + out
        + "' 2>&1"});
    ASSERT_GT(team, 0);

    yeb::display::DisplayControl control;
    yeb::display::WindowInfo window, map;
    ASSERT_EQ(control.WaitForWindow("Flight", 30000000, &window), Y_OK) << read_file(out);
    ASSERT_EQ(control.WaitForWindow("Flight Map", 30000000, &map), Y_OK);
    EXPECT_TRUE(verdan_test::labels_fit(control, map));
    // The yellow score's top bar (a 0) at (5, 3) units of 4 pixels.
    fl_build_ramps();
    uint32_t yellow = gFlRamps32[6].pixels[255];
    EXPECT_TRUE(wait_until([&] {
        yeb::display::Screenshot shot;
        if (control.TakeScreenshot(window.id, &shot) != Y_OK || shot.width < 400 || shot.height < 300)
            return false;
        const uint8_t* p = content_pixel(shot, 400, 300, 28, 12);
        return p[0] == (yellow & 0xFF) && p[1] == ((yellow >> 8) & 0xFF) && p[2] == ((yellow >> 16) & 0xFF);
    }, 30000000)) << "no yellow score on the view";
    // The map shows terrain, not a black picture.
    EXPECT_TRUE(wait_until([&] {
        yeb::display::Screenshot shot;
        if (control.TakeScreenshot(map.id, &shot) != Y_OK || shot.width < 256 || shot.height < 256)
            return false;
        int lit = 0;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++) {
                const uint8_t* p = content_pixel(shot, 256, 256, x, y);
                lit += p[0] + p[1] + p[2] > 60;
            }
        return lit > 256 * 256 / 2;
    }, 30000000));
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(team, 60000000, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
    EXPECT_EQ(frame_lines(read_file(out)), frame_lines(plain));
}
