// The Life program driven as a person drives it: without a choice Start
// runs a primordial soup with 2 workers; the slider's right end gives 8
// threads and shows "8", the scenario pop-up chooses the pattern,
// Start takes the whole screen with a simulation of that many workers, and
// closing the configuration window ends the full-screen window, the
// simulation, its workers and the program. The configuration window looks
// as its golden images do.

#include "DisplayControl.h"
#include "testing/PngGolden.h"

#include "Bitmap.h"
#include "Screen.h"

#include "ground/Kernel.h"

#include <testing/LabelFits.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 30000000;
constexpr const char* kTitle = "Life Configuration";

class LifeProgramTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (fLife > 0)
            stop_team(fLife);
    }

    WindowInfo StartLife()
    {
        fOut = root_path() + "/life.out";
        fLife = start_team("/bin/sh", {"-c", "exec '" + bin_path("Life") + "' >'" + fOut + "' 2>&1"});
        EXPECT_GT(fLife, 0);
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow(kTitle, kWait, &window), Y_OK) << read_file(fOut);
        return window;
    }

    ViewInfo View(const WindowInfo& window, const std::string& name)
    {
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& v : views)
            if (v.name == name)
                return v;
        ADD_FAILURE() << "no view " << name;
        return ViewInfo();
    }

    // The simulation's loopers: its own and one per worker (unnamed, as
    // the program makes them).
    int32 SimulationLoopers()
    {
        int32 count = 0;
        int32 cookie = 0;
        thread_info info;
        while (get_next_thread_info(fLife, &cookie, &info) == Y_OK)
            count += std::strcmp(info.name, "some YLooper") == 0;
        return count;
    }

    // The full-screen window as soon as it shows the grid (the generations
    // run in a few hundred microseconds each: the first pictures still show
    // the starting pattern's make).
    Screenshot Running()
    {
        Screenshot shot;
        EXPECT_TRUE(wait_until([&] {
            if (fControl.TakeScreenshot(-1, &shot) != Y_OK || shot.width != 1024 || shot.height != 768)
                return false;
            // Only live and dead cells outside the configuration window.
            YScreen screen;
            rgb_color live = screen.ColorForIndex(63), dead = screen.ColorForIndex(0);
            int lit = 0, all = 0;
            for (int y = 0; y < 748; y += 4)
                for (int x = 0; x < 1024; x += 4) {
                    if (x >= 90 && x <= 300 && y >= 70 && y <= 300)
                        continue;
                    const uint8* p = &shot.pixels[(size_t(y) * 1024 + size_t(x)) * 4];
                    bool isLive = p[2] == live.red && p[1] == live.green && p[0] == live.blue;
                    bool isDead = p[2] == dead.red && p[1] == dead.green && p[0] == dead.blue;
                    if (!isLive && !isDead)
                        return false;
                    lit += isLive;
                    all++;
                }
            // Cleared, then cells: neither empty nor all of one colour.
            return lit > all / 100 && lit < all * 9 / 10;
        }, kWait)) << "no grid on the screen";
        return shot;
    }

    void ClickStart(const WindowInfo& window)
    {
        ViewInfo start = View(window, "C::B");
        YPoint at = window.frame.LeftTop()
            + YPoint((start.frame.left + start.frame.right) / 2, (start.frame.top + start.frame.bottom) / 2);
        // A screen just made can still lie over the window: the click waits
        // until the window is the one under the pointer.
        ASSERT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (!w.hidden && w.frame.Contains(at))
                    return w.id == window.id;
            return false;
        }, kWait));
        ASSERT_EQ(fControl.Click(at), Y_OK);
    }

    // Of the live cells in the grid's right part, how many lie in the third
    // and fourth column of every four: none in a rain forest's blocks (far
    // from its seeded left edge), half in a soup.
    static double OffTheBlocks(const Screenshot& shot)
    {
        rgb_color live = YScreen().ColorForIndex(63);
        int off = 0, lit = 0;
        for (int y = 50; y < 700; y++)
            for (int x = 600; x < 1000; x++) {
                const uint8* p = &shot.pixels[(size_t(y) * 1024 + size_t(x)) * 4];
                if (p[2] != live.red || p[1] != live.green || p[0] != live.blue)
                    continue;
                lit++;
                off += x % 4 >= 2;
            }
        return lit > 0 ? double(off) / lit : 1;
    }

    Services fServices;
    DisplayControl fControl;
    team_id fLife = -1;
    std::string fOut;
};

}   // namespace

TEST_F(LifeProgramTest, EightThreadsARainForestAndTheWholeChainEndsWithTheWindow)
{
    ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);

    // Nothing chosen: a primordial soup with 2 workers.
    WindowInfo window = StartLife();
    ClickStart(window);
    Screenshot shot = Running();
    // The simulation and its 2 workers; the count is read until the
    // threads started have all shown in the team.
    EXPECT_TRUE(wait_until([&] { return SimulationLoopers() == 3; }, kWait)) << SimulationLoopers();
    EXPECT_GT(OffTheBlocks(shot), 0.3);
    ASSERT_EQ(fControl.Close(window), Y_OK);
    ASSERT_EQ(wait_team(fLife, kWait), Y_OK) << read_file(fOut);

    window = StartLife();
    EXPECT_EQ(window.frame, YRect(100, 100, 290, 290));
    EXPECT_EQ(View(window, "Slider::S").text, "2");
    EXPECT_EQ(View(window, "Sel::M").items.at(0).label, "primordial soup");

    // The scenario first: the menu bar's tracking thread hands on the
    // choice only after its menu has left the screen, so a click at once
    // could still come before it; the slider's clicks give it that time.
    std::string error;
    ASSERT_EQ(fControl.ChooseMenu(window, {"primordial soup", "rain forest"}, &error), Y_OK) << error;
    EXPECT_EQ(View(window, "Sel::M").items.at(0).label, "rain forest");

    // The slider's right arrow, pressed past the right end: 8, never 9.
    ViewInfo slider = View(window, "Slider::SB");
    YPoint right = window.frame.LeftTop() + YPoint(slider.frame.right - 3, (slider.frame.top + slider.frame.bottom) / 2);
    for (int i = 0; i < 9; i++)
        ASSERT_EQ(fControl.Click(right), Y_OK);
    ASSERT_TRUE(wait_until([&] { return View(window, "Slider::S").text == "8"; }, kWait));
    EXPECT_EQ(View(window, "Slider::SB").value, "8");

    // Start: the whole screen in 8 bits with a simulation of 8 workers (a
    // looper each, with the simulation's own).
    ClickStart(window);
    shot = Running();
    EXPECT_TRUE(wait_until([&] { return SimulationLoopers() == 9; }, kWait)) << SimulationLoopers();
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    bool fullScreen = false;
    for (const WindowInfo& w : windows)
        fullScreen = fullScreen || (w.team == fLife && w.title.empty() && w.frame == YRect(0, 0, 1023, 767));
    EXPECT_TRUE(fullScreen);
    // A rain forest: blocks every fourth column.
    EXPECT_LT(OffTheBlocks(shot), 0.1);

    // Closing the configuration window ends everything of the program.
    WindowInfo configuration;
    ASSERT_EQ(fControl.WaitForWindow(kTitle, kWait, &configuration), Y_OK);
    ASSERT_EQ(fControl.Close(configuration), Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(fLife, kWait, &exitValue), Y_OK) << read_file(fOut);
    EXPECT_EQ(exitValue, 0);
    team_id life = fLife;
    fLife = -1;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    for (const WindowInfo& w : windows)
        EXPECT_NE(w.team, life) << w.title;
    EXPECT_TRUE(wait_until([&] { return fControl.TakeScreenshot(-1, &shot) == Y_OK && shot.width == 640; }, kWait));
    EXPECT_EQ(read_file(fOut), "");
}

TEST_F(LifeProgramTest, EveryLabelIsWholeWithEachScenarioAndThreadCount)
{
    ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    WindowInfo window = StartLife();
    ASSERT_TRUE(wait_until([&] { return View(window, "Slider::S").text == "2"; }, kWait));
    EXPECT_TRUE(labels_fit(fControl, window));

    // Each name shown in the menu bar, and its item whole inside the bar
    // and the selector.
    std::string shown = "primordial soup";
    for (const char* name : {"glider attack", "rain forest", "shock wave", "Yeb logo", "primordial soup"}) {
        SCOPED_TRACE(name);
        std::string error;
        ASSERT_EQ(fControl.ChooseMenu(window, {shown, name}, &error), Y_OK) << error;
        ASSERT_TRUE(wait_until([&] { return View(window, "Sel::M").items.at(0).label == name; }, kWait));
        shown = name;
        EXPECT_TRUE(labels_fit(fControl, window));
        ViewInfo bar = View(window, "Sel::M"), selector = View(window, "Sel::Obj");
        EXPECT_LT(bar.items.at(0).frame.right, bar.frame.right);
        EXPECT_LE(bar.frame.right, selector.frame.right);
        EXPECT_LE(selector.frame.right, window.frame.Width());
    }

    // Every count from 1 to 8.
    ViewInfo slider = View(window, "Slider::SB");
    YPoint left = window.frame.LeftTop() + YPoint(slider.frame.left + 3, (slider.frame.top + slider.frame.bottom) / 2);
    YPoint right = window.frame.LeftTop() + YPoint(slider.frame.right - 3, (slider.frame.top + slider.frame.bottom) / 2);
    ASSERT_EQ(fControl.Click(left), Y_OK);
    for (int count = 1; count <= 8; count++) {
        SCOPED_TRACE(count);
        if (count > 1) {
            ASSERT_EQ(fControl.Click(right), Y_OK);
        }
        ASSERT_TRUE(wait_until([&] { return View(window, "Slider::S").text == std::to_string(count); }, kWait));
        EXPECT_TRUE(labels_fit(fControl, window));
    }
}

TEST_F(LifeProgramTest, EveryStartMakesAScreenUntilNoNodesAreLeft)
{
    ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    WindowInfo window = StartLife();
    auto screens = [&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        int count = 0;
        for (const WindowInfo& w : windows)
            count += w.team == fLife && w.title.empty();
        return count;
    };
    // A process has 100 node ids, and a Start with 2 workers takes 14.
    int made = 0;
    for (int press = 0; press < 8 && read_file(fOut).empty(); press++) {
        ASSERT_EQ(fControl.WaitForWindow(kTitle, kWait, &window), Y_OK);
        ClickStart(window);
        ASSERT_TRUE(wait_until([&] { return screens() == made + 1 || !read_file(fOut).empty(); }, kWait));
        made = screens();
    }
    EXPECT_EQ(made, 5);
    EXPECT_EQ(read_file(fOut), "Life: no nodes are left for another simulation; quit Life and start it again\n");
    // Closing the window still ends everything, the screens not linked to
    // it too.
    ASSERT_EQ(fControl.WaitForWindow(kTitle, kWait, &window), Y_OK);
    ASSERT_EQ(fControl.Close(window), Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(fLife, kWait, &exitValue), Y_OK);
    EXPECT_EQ(exitValue, 0);
    fLife = -1;
}

TEST_F(LifeProgramTest, TheConfigurationWindowLooksAsItsGoldens)
{
    for (const char* bits : {"8", "32"}) {
        SCOPED_TRACE(bits);
        Services services;
        ASSERT_EQ(services.StartDisplay("", DisplayBackend::Headless, {"--screen", std::string("640x480x") + bits}),
            Y_OK);
        WindowInfo window = StartLife();
        ASSERT_TRUE(wait_until([&] { return View(window, "Slider::S").text == "2"; }, kWait));
        Screenshot shot;
        ASSERT_TRUE(wait_until([&] {
            Screenshot a, b;
            fControl.TakeScreenshot(window.id, &a);
            snooze(150000);
            fControl.TakeScreenshot(window.id, &b);
            shot = b;
            return a.width > 0 && a.pixels == b.pixels;
        }, kWait));
        EXPECT_TRUE(CompareWithGolden(*verdan_test::screenshot_bitmap(shot), std::string("life_configuration_") + bits));
        stop_team(fLife);
        fLife = -1;
    }
}
