// The harness's windows: the same game as without windows, shown frame by
// frame in "Flight" with its head-up display and in "Flight Map".

#include "DisplayControl.h"
#include "FlightHud.h"
#include "FlightRamps.h"
#include "FlightSim.h"
#include "FlightWorld.h"
#include "YG_Canal3D.h"

#include "Bitmap.h"
#include "Window.h"

#include <testing/LabelFits.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cmath>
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

// Pictures shown one after another in a window, looking at the ground, at
// the sky and between them, so that the parts drawn into change much from
// one to the next, and after a change of size: the window shows each one
// whole and as it is, on the screen and in its back buffer, at both depths.
TEST(FlightWindowTest, EachPictureShowsWholeInTheWindow)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("1024x768"), Y_OK);
    yeb::display::DisplayControl control;
    ASSERT_TRUE(fl_build_world(32, 5));
    fl_start_game(6);
    fl_sim_init();
    fl_reset();
    for (int32 depth : {8, 32}) {
        SCOPED_TRACE(depth);
        auto* window = new YWindow(YRect(40, 40, 439, 339), "Pictures", Y_TITLED_WINDOW, Y_NOT_ZOOMABLE);
        auto* view = new YG_Canal3D(YRect(0, 0, 399, 299), depth);
        view->SetProjection(400, 300, 250);
        window->AddChild(view);
        window->Show();
        yeb::display::WindowInfo info;
        ASSERT_EQ(control.WaitForWindow("Pictures", 30000000, &info), Y_OK);
        const int32 pitches[] = {200, 1400, 6800, 200, 7600, 1400, 200};
        for (int frame = 0; frame < 14; frame++) {
            SCOPED_TRACE(frame);
            if (frame == 9)
                view->SetProjection(320, 240, 200);
            float t = 0.4f * float(frame);
            float x = 16 + 6 * std::cos(t), y = 16 + 6 * std::sin(t);
            view->DrawFrame({x, y, fl_ground_height(x, y) + 1.5f}, fl_rotation(int32(t * 1000) & 8191, pitches[frame % 7], 0),
                nullptr, int64(frame) * 100);
            fl_compose(view, nullptr, -1, -1);
            ASSERT_TRUE(window->Lock());
            window->Sync();
            const YBitmap* picture = view->Picture();
            const YBitmap* buffer = window->BackBuffer();
            yeb::display::Screenshot shot;
            ASSERT_EQ(control.TakeScreenshot(info.id, &shot), Y_OK);
            int32 wrong = 0, onScreen = 0;
            for (int32 py = 0; py < view->Height(); py++) {
                for (int32 px = 0; px < view->Width(); px++) {
                    rgb_color want = picture->ColorAt(px, py), got = buffer->ColorAt(px, py);
                    wrong += want.red != got.red || want.green != got.green || want.blue != got.blue;
                    const uint8_t* shown = content_pixel(shot, 400, 300, px, py);
                    onScreen += want.blue != shown[0] || want.green != shown[1] || want.red != shown[2];
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(onScreen, 0);
            window->Unlock();
        }
        ASSERT_TRUE(window->Lock());
        window->Quit();
        EXPECT_TRUE(wait_until([&] { return control.WaitForWindow("Pictures", 0, nullptr) != Y_OK; }, 30000000));
    }
}
