// The Flight program driven as a person drives it, through its menus: the
// items follow the game's state, Pause stops the picture, the second player
// adds and removes a plane, a window as large as it gets still draws at most
// 800 x 600, the windows with a menu open look as their golden images do,
// and two Flight programs play one network game in a namespace of the
// test's own, the client going on alone when the server goes away.

#include "DisplayControl.h"
#include "FlightHud.h"
#include "FlightRamps.h"
#include "testing/PngGolden.h"

#include "Bitmap.h"

#include <testing/ProgramTest.h>
#include <testing/Screenshots.h>
#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 30000000;

class FlightGameTest : public ProgramTest<> {
protected:
    // A Flight program, its output in a file of the root.
    team_id StartFlight(const std::string& out)
    {
        team_id team = Start("/bin/sh", {"-c", "exec '" + bin_path("Flight") + "' >'" + out + "' 2>&1"});
        EXPECT_GT(team, 0);
        return team;
    }


    // The shown window of that title and team.
    WindowInfo Window(const std::string& title, team_id team)
    {
        WindowInfo found;
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            if (fControl.ListWindows(&windows) != Y_OK)
                return false;
            for (const WindowInfo& w : windows)
                if (w.title == title && w.team == team && !w.hidden) {
                    found = w;
                    return true;
                }
            return false;
        }, kWait)) << title;
        return found;
    }

    bool Shown(const std::string& title, team_id team)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == title && w.team == team)
                return !w.hidden;
        return false;
    }

    // Where a menu bar title is on the screen.
    YPoint TitlePoint(const WindowInfo& window, const std::string& title)
    {
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(window, &views), Y_OK);
        for (const ViewInfo& v : views)
            if (v.name == "YG")
                for (const MenuItemInfo& item : v.items)
                    if (item.label == title)
                        return window.frame.LeftTop() + YPoint((item.frame.left + item.frame.right) / 2,
                            (item.frame.top + item.frame.bottom) / 2);
        ADD_FAILURE() << "no menu " << title << " in " << window.title;
        return YPoint(0, 0);
    }

    // Opens a menu, as a press on its title does, and reads its items; the
    // release outside the menu closes it without choosing.
    std::map<std::string, MenuItemInfo> MenuItems(const WindowInfo& window, const std::string& title)
    {
        std::map<std::string, MenuItemInfo> items;
        YPoint where = TitlePoint(window, title);
        YPoint outside = window.frame.RightBottom() + YPoint(-5, -5);
        // Pressed once the window is active (a press on an inactive window
        // only activates it); a press right after the last menu closed, or
        // while the game keeps the window busy, is handled in turn.
        EXPECT_EQ(fControl.Activate(window), Y_OK);
        EXPECT_EQ(fControl.SetButtons(where, 1), Y_OK);
        WindowInfo menu = Window(title, window.team);
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(menu, &views), Y_OK);
        for (const ViewInfo& v : views)
            for (const MenuItemInfo& item : v.items)
                if (!item.separator)
                    items[item.label] = item;
        EXPECT_EQ(fControl.MovePointer(outside), Y_OK);
        EXPECT_EQ(fControl.SetButtons(outside, 0), Y_OK);
        EXPECT_TRUE(wait_until([&] { return !Shown(title, window.team); }, kWait));
        return items;
    }

    void Choose(const WindowInfo& window, const std::vector<std::string>& labels)
    {
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(window, labels, &error), Y_OK) << error;
    }

    Screenshot Shot(const WindowInfo& window)
    {
        Screenshot shot;
        EXPECT_EQ(fControl.TakeScreenshot(window.id, &shot), Y_OK);
        return shot;
    }

    // The pixel (x, y) of a window's content (below its tab, inside its
    // border) in a screenshot of the window.
    static const uint8* Content(const Screenshot& shot, const WindowInfo& window, int x, int y)
    {
        int left = int(window.frame.left - shot.frame.left), top = int(window.frame.top - shot.frame.top);
        return &shot.pixels[(size_t(top + y) * size_t(shot.width) + size_t(left + x)) * 4];
    }

    // How many pixels of the map window show the colour.
    static int CountColour(const Screenshot& shot, const WindowInfo& map, uint32_t colour)
    {
        int count = 0;
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++) {
                const uint8* p = Content(shot, map, x, y);
                count += p[0] == (colour & 0xFF) && p[1] == ((colour >> 8) & 0xFF) && p[2] == ((colour >> 16) & 0xFF);
            }
        return count;
    }

};

}   // namespace

TEST_F(FlightGameTest, TheMenusFollowTheGameAndPauseStopsThePicture)
{
    ASSERT_EQ(fServices.StartDisplay("1024x768"), Y_OK);
    team_id flight = StartFlight(root_path() + "/flight.out");
    WindowInfo window = Window("Flight", flight);
    EXPECT_EQ(window.frame, YRect(70, 2, 529, 297));

    struct State {
        const char* after;   // the item chosen first ("" for the start)
        bool running;
        bool playing;
    };
    const State states[] = {
        {"", false, false}, {"Play Game", true, true}, {"Pause", true, false}, {"Resume", true, true},
        {"Pause", true, false}, {"Abort", false, false}, {"Play Game", true, true}, {"Abort", false, false},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.after);
        if (*state.after != '\0')
            Choose(window, {"Play", state.after});
        auto play = MenuItems(window, "Play");
        EXPECT_EQ(play["Pause"].enabled, state.playing);
        EXPECT_EQ(play["Resume"].enabled, state.running && !state.playing);
        EXPECT_FALSE(play["Pause"].enabled && play["Resume"].enabled);
        EXPECT_EQ(play["Abort"].enabled, state.running);
        for (const char* item : {"Play Game", "Play NetGame", "Join NetGame"})
            EXPECT_EQ(play[item].enabled, !state.running) << item;
        auto options = MenuItems(window, "Options");
        for (const char* item : {"Yellow team", "Purple team", "Small 32x32", "Medium 64x64", "Big 128x128"})
            EXPECT_EQ(options[item].enabled, !state.running) << item;
        EXPECT_TRUE(options["Crash on Ground"].enabled);
        EXPECT_TRUE(options["Yellow team"].marked);
        EXPECT_TRUE(options["Medium 64x64"].marked);
    }

    // A size and a team chosen while idle are marked; a paused picture
    // stays as it is while a running one changes.
    Choose(window, {"Options", "Small 32x32"});
    Choose(window, {"Options", "Purple team"});
    auto options = MenuItems(window, "Options");
    EXPECT_TRUE(options["Small 32x32"].marked);
    EXPECT_FALSE(options["Medium 64x64"].marked);
    EXPECT_TRUE(options["Purple team"].marked);
    EXPECT_FALSE(options["Yellow team"].marked);
    Choose(window, {"Play", "Play Game"});
    EXPECT_TRUE(wait_until([&] { return Shot(window).pixels != Shot(window).pixels; }, kWait));
    Choose(window, {"Play", "Pause"});
    Screenshot paused;
    ASSERT_TRUE(wait_until([&] {
        Screenshot a = Shot(window);
        snooze(150000);
        paused = Shot(window);
        return a.pixels == paused.pixels;
    }, kWait)) << "the picture goes on after Pause";
    snooze(300000);
    EXPECT_EQ(Shot(window).pixels, paused.pixels);
    Choose(window, {"Play", "Resume"});
    EXPECT_TRUE(wait_until([&] { return Shot(window).pixels != paused.pixels; }, kWait));

    // Command-Q ends the program.
    ASSERT_EQ(fControl.Activate(window), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x27, Y_COMMAND_KEY), Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(flight, kWait, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
}

TEST_F(FlightGameTest, TheSecondPlayerAddsAndRemovesItsPlane)
{
    ASSERT_EQ(fServices.StartDisplay("1024x768"), Y_OK);
    team_id flight = StartFlight(root_path() + "/flight.out");
    WindowInfo window = Window("Flight", flight);
    EXPECT_FALSE(Shown("Second Player", flight));
    Choose(window, {"View", "Map"});
    WindowInfo map = Window("Flight Map", flight);
    EXPECT_EQ(map.frame, YRect(539, 32, 794, 287));
    EXPECT_TRUE(MenuItems(window, "View")["Map"].marked);
    Choose(window, {"Play", "Play Game"});

    // Player 1 flies yellow; the second player's purple plane shows on its
    // map as a cross.
    fl_build_ramps();
    uint32_t purple = fl_hud_colour(7, 32);
    ASSERT_TRUE(wait_until([&] { return CountColour(Shot(map), map, fl_hud_colour(6, 32)) > 0; }, kWait));
    EXPECT_EQ(CountColour(Shot(map), map, purple), 0);
    Choose(window, {"Play", "Second Player"});
    WindowInfo second = Window("Second Player", flight);
    EXPECT_EQ(second.frame, YRect(70, 305, 529, 599));
    EXPECT_FALSE(MenuItems(window, "Play")["Second Player"].enabled);
    EXPECT_TRUE(wait_until([&] { return CountColour(Shot(map), map, purple) > 0; }, kWait));

    Choose(second, {"Play", "Abort Second Player"});
    EXPECT_TRUE(wait_until([&] { return !Shown("Second Player", flight); }, kWait));
    EXPECT_TRUE(wait_until([&] { return CountColour(Shot(map), map, purple) == 0; }, kWait));
    EXPECT_TRUE(MenuItems(window, "Play")["Second Player"].enabled);
}

TEST_F(FlightGameTest, AWindowAsLargeAsItGetsDrawsAtMost800By600)
{
    ASSERT_EQ(fServices.StartDisplay("1280x1024"), Y_OK);
    team_id flight = StartFlight(root_path() + "/flight.out");
    WindowInfo window = Window("Flight", flight);
    // The resize corner, dragged far beyond the window's largest size.
    ASSERT_EQ(fControl.Drag(window.frame.RightBottom() + YPoint(1, 1), YPoint(1270, 1010)), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        window = Window("Flight", flight);
        return window.frame.Width() == 800 && window.frame.Height() == 600;
    }, kWait));
    Choose(window, {"View", "Narrowest view"});
    EXPECT_TRUE(MenuItems(window, "View")["Narrowest view"].marked);
    Choose(window, {"Play", "Play Game"});

    // 801 columns and 581 rows under the menu bar: the picture fills 800 x
    // 580 of them; the last column keeps the view's own colour.
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(window, &views), Y_OK);
    float top = 0;
    for (const ViewInfo& v : views)
        if (v.name == "YG_Canal3D")
            top = v.frame.top;
    ASSERT_GT(top, 0);
    ASSERT_TRUE(wait_until([&] {
        Screenshot shot = Shot(window);
        int lit = 0;
        for (int y = int(top); y <= 600; y++) {
            const uint8* p = Content(shot, window, 799, y);
            lit += p[0] + p[1] + p[2] > 0;
        }
        return lit > 0;
    }, kWait)) << "the picture does not reach column 799";
    Screenshot shot = Shot(window);
    const uint8* corner = Content(shot, window, 800, 600);
    for (int y = int(top); y <= 600; y++)
        EXPECT_EQ(memcmp(Content(shot, window, 800, y), corner, 3), 0) << "row " << y;
}

TEST_F(FlightGameTest, TheWindowsWithAMenuOpenLookAsTheirGoldens)
{
    for (const char* bits : {"8", "32"}) {
        SCOPED_TRACE(bits);
        Services services;
        ASSERT_EQ(services.StartDisplay("", DisplayBackend::Headless, {"--screen", std::string("800x600x") + bits}),
            Y_OK);
        team_id flight = StartFlight(root_path() + "/flight" + bits + ".out");
        WindowInfo window = Window("Flight", flight);
        Choose(window, {"View", "Map"});
        Window("Flight Map", flight);
        YPoint where = TitlePoint(window, "Play");
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_EQ(fControl.SetButtons(where, 1), Y_OK);
        Window("Play", flight);
        // The screen once it has settled.
        Screenshot shot;
        ASSERT_TRUE(wait_until([&] {
            Screenshot a, b;
            fControl.TakeScreenshot(-1, &a);
            snooze(150000);
            fControl.TakeScreenshot(-1, &b);
            shot = b;
            return a.width > 0 && a.pixels == b.pixels;
        }, kWait));
        EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(shot), std::string("flight_play_menu_") + bits));
        ASSERT_EQ(fControl.SetButtons(where, 0), Y_OK);
        stop_team(flight);
    }
}

namespace {

// The shift (dx, dy) that makes map b show map a's picture, found on a
// block away from the centre crosses; how many of all pixels then agree.
int SameWorldPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    auto at = [](const std::vector<uint32_t>& m, int x, int y) { return m[size_t(y & 255) * 256 + size_t(x & 255)]; };
    // The block with the most colours (not a stretch of sea), away from
    // the centre and its crosses.
    const int size = 24;
    int bx = 0, by = 0;
    size_t colours = 0;
    for (int y0 = 0; y0 + size <= 256; y0 += 16)
        for (int x0 = 0; x0 + size <= 256; x0 += 16) {
            if (x0 > 90 && x0 < 150 && y0 > 90 && y0 < 150)
                continue;
            std::set<uint32_t> seen;
            for (int y = 0; y < size; y++)
                for (int x = 0; x < size; x++)
                    seen.insert(at(a, x0 + x, y0 + y));
            if (seen.size() > colours) {
                colours = seen.size();
                bx = x0;
                by = y0;
            }
        }
    int best = 0, tried = 0;
    for (int dy = 0; dy < 256; dy++) {
        for (int dx = 0; dx < 256; dx++) {
            bool same = true;
            for (int y = 0; y < size && same; y++)
                for (int x = 0; x < size && same; x++)
                    same = at(a, bx + x, by + y) == at(b, bx + x + dx, by + y + dy);
            if (!same || ++tried > 64)
                continue;
            int agree = 0;
            for (int y = 0; y < 256; y++)
                for (int x = 0; x < 256; x++)
                    agree += at(a, x, y) == at(b, x + dx, y + dy);
            best = std::max(best, agree);
        }
    }
    return best;
}

}   // namespace

TEST_F(FlightGameTest, TwoProgramsPlayOneNetworkGameAndTheClientSurvivesTheServer)
{
    NetNamespace net;
    ASSERT_TRUE(net.Ok()) << "cannot make network namespaces (needs root and iproute2)";
    // The limited broadcast stays on this namespace's loopback.
    ASSERT_EQ(net.Run("ip route add 255.255.255.255/32 dev lo"), 0);
    ASSERT_EQ(fServices.StartDisplay("1280x1024"), Y_OK);
    ASSERT_EQ(fServices.StartNetServer(net.Name()), Y_OK);

    std::string serverOut = root_path() + "/server.out", clientOut = root_path() + "/client.out";
    team_id server = StartFlight(serverOut);
    WindowInfo serverWindow = Window("Flight", server);
    Choose(serverWindow, {"Play", "Play NetGame"});
    ASSERT_TRUE(wait_for_line(serverOut, "Waiting for connection...", kWait)) << read_file(serverOut);

    team_id client = StartFlight(clientOut);
    WindowInfo clientWindow = Window("Flight", client);
    Choose(clientWindow, {"Play", "Join NetGame"});
    ASSERT_TRUE(wait_for_line(clientOut, "Connected to server", kWait)) << read_file(clientOut);
    EXPECT_TRUE(wait_for_line(serverOut, "Waiting for connection...", kWait));
    EXPECT_FALSE(MenuItems(clientWindow, "Options")["Yellow team"].enabled);
    EXPECT_TRUE(MenuItems(clientWindow, "Play")["Abort"].enabled);

    // Both maps show the same world, each centred on its own plane (the
    // server paused, so its picture stands still; the client still gets
    // its frames).
    Choose(serverWindow, {"View", "Map"});
    Choose(clientWindow, {"View", "Map"});
    WindowInfo serverMap = Window("Flight Map", server), clientMap = Window("Flight Map", client);
    fl_build_ramps();
    ASSERT_TRUE(wait_until([&] { return CountColour(Shot(serverMap), serverMap, fl_hud_colour(6, 32)) > 0; }, kWait));
    Choose(serverWindow, {"Play", "Pause"});
    auto picture = [&](const WindowInfo& map) {
        Screenshot shot = Shot(map);
        std::vector<uint32_t> pixels(256 * 256);
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++)
                memcpy(&pixels[size_t(y) * 256 + size_t(x)], Content(shot, map, x, y), 3);
        return pixels;
    };
    // The client shows the placeholder world until the first frame.
    EXPECT_TRUE(wait_until([&] { return SameWorldPixels(picture(serverMap), picture(clientMap)) > 60000; }, kWait))
        << "the maps show different worlds";

    // The server goes away: the client says so and plays on alone.
    stop_team(server);
    ASSERT_TRUE(wait_for_line(clientOut, "server has died", kWait)) << read_file(clientOut);
    EXPECT_TRUE(MenuItems(clientWindow, "Play")["Abort"].enabled);
    Choose(clientWindow, {"Play", "Abort"});
    EXPECT_TRUE(MenuItems(clientWindow, "Play")["Join NetGame"].enabled);
    ASSERT_EQ(fControl.Activate(clientWindow), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x27, Y_COMMAND_KEY), Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(client, kWait, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
}
