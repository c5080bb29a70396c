// Life on the headless screen: the grid in palette index 63 on 0, the status
// line under it, a workspace switch that returns only after the running
// generation (nothing draws afterwards) and resumes on return, and the chain
// of nodes that ends everything when the configuration window's link closes.

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "DisplayControl.h"
#include "LifeScreen.h"
#include "ground/Kernel.h"

#include <regex>
#include <sstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {

std::vector<std::string> lines_with(const std::string& file, const std::string& prefix)
{
    std::istringstream in(read_file(file));
    std::string line;
    std::vector<std::string> out;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

rgb_color at(const Screenshot& shot, int x, int y)
{
    const uint8* p = &shot.pixels[(size_t(y) * size_t(shot.width) + size_t(x)) * 4];
    return make_color(p[2], p[1], p[0]);
}

bool same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}   // namespace

TEST(LifeScreenTest, RunsOnTheWholeScreenAndStepsAsideForAWorkspaceSwitch)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("640x480"), Y_OK);
    std::string log = root_path() + "/life.log";
    team_id host = start_team(test_bin_path("life_screen_host"), {log, "4", "primordial soup"});
    ASSERT_GE(host, 0);
    ASSERT_TRUE(wait_for_line(log, "attached gen=0", 20000000)) << read_file(log);
    EXPECT_TRUE(wait_for_line(log, "acti", 20000000)) << read_file(log);

    DisplayControl control;
    YScreen screen;
    rgb_color live = screen.ColorForIndex(63), dead = screen.ColorForIndex(0);
    Screenshot shot;
    // Cleared, then generations: only the two colours in the grid's rows,
    // and text on the status line from generation 10 on.
    ASSERT_TRUE(wait_until(
        [&] {
            if (control.TakeScreenshot(-1, &shot) != Y_OK || shot.width != 1024)
                return false;
            int text = 0;
            for (int y = 748; y < 768; y++)
                for (int x = 0; x < 400; x++)
                    text += !same(at(shot, x, y), dead);
            return text > 50;
        },
        30000000));
    int lit = 0, other = 0;
    for (int y = 0; y < 748; y++) {
        for (int x = 0; x < 1024; x++) {
            rgb_color c = at(shot, x, y);
            lit += same(c, live);
            other += !same(c, live) && !same(c, dead);
        }
    }
    EXPECT_GT(lit, 20000);
    EXPECT_EQ(other, 0);

    ASSERT_EQ(control.ActivateWorkspace(1), Y_OK);
    ASSERT_TRUE(wait_until([&] { return lines_with(log, "after sum=").size() == 1; }, 20000000)) << read_file(log);
    std::smatch m;
    std::string detached = lines_with(log, "detached")[0];
    ASSERT_TRUE(std::regex_match(detached, m, std::regex("detached gen=(\\d+) sum=([0-9a-f]+)")));
    unsigned long stoppedAt = std::stoul(m[1]);
    EXPECT_EQ(lines_with(log, "after sum=")[0], "after sum=" + std::string(m[2]));

    ASSERT_EQ(control.ActivateWorkspace(0), Y_OK);
    ASSERT_TRUE(wait_until([&] { return lines_with(log, "attached gen=").size() == 2; }, 20000000));
    std::string again = lines_with(log, "attached gen=")[1];
    EXPECT_GE(std::stoul(again.substr(13)), stoppedAt);

    // Closing the configuration window's link takes everything down.
    ASSERT_EQ(control.PressKey(0x3c), Y_OK);
    ASSERT_TRUE(wait_for_line(log, "quit", 30000000)) << read_file(log);
    EXPECT_EQ(wait_team(host, 10000000), Y_OK);
    ASSERT_TRUE(wait_until(
        [&] { return control.TakeScreenshot(-1, &shot) == Y_OK && shot.width == 640; }, 10000000));
}
