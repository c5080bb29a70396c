// The display server on the card backend: the screen it composes is what
// the card's frame buffer holds, in the pixel order and depth of the mode;
// desktop fills and window moves go through the card's hooks; and what the
// card scans out (the screenshot of a card-backed server) is what the
// headless server shows, at 8, 15, 16 and 32 bits.

#include "DisplayControl.h"
#include "Screen.h"

#include <testing/TestRoot.h>

#include <cstring>

using namespace verdan_test;
using yeb::display::DisplayControl;
using yeb::display::Screenshot;
using yeb::display::WindowInfo;

TEST(CardBackend, TheFrameBufferHoldsTheScreenshot)
{
    add_machine_devices("card tt model=twinfire memory=4096\n");
    Services services;
    ASSERT_EQ(services.StartDisplay("640x480", DisplayBackend::Headless, {"--card", add_on_path("Twinfire.so")}),
        Y_OK);
    DisplayControl control;
    ASSERT_EQ(control.Check(), Y_OK);
    Screenshot shot;
    ASSERT_EQ(control.TakeScreenshot(-1, &shot), Y_OK);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    bool drawn = false;   // the desktop colour, not an empty card memory
    for (size_t i = 0; i < shot.pixels.size() && !drawn; i += 4)
        drawn = shot.pixels[i] != 0 || shot.pixels[i + 1] != 0 || shot.pixels[i + 2] != 0;
    ASSERT_TRUE(drawn);
    std::string memory;
    // The server presents after it composes; wait until the card shows it.
    auto matches = [&] {
        memory = read_file(root_path() + "/.hw/cards/0.memory");
        if (memory.size() < 640u * 4 * 480)
            return false;
        for (int32 y = 0; y < 480; y++) {
            for (int32 x = 0; x < 640; x++) {
                const uint8* bgra = &shot.pixels[size_t(y * 640 + x) * 4];
                const uint8* argb = reinterpret_cast<const uint8*>(memory.data()) + size_t(y) * 2560 + size_t(x) * 4;
                if (argb[1] != bgra[2] || argb[2] != bgra[1] || argb[3] != bgra[0])
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(wait_until(matches, 30000000));
}

struct ScreenCase {
    const char* card;
    const char* driver;
    uint32 space;   // 0: the server's own 32-bit screen
};

class CardBackendScreens : public ::testing::TestWithParam<ScreenCase> {
protected:
    // One server run: the screen space, a desktop colour, a window dragged
    // by its tab; the screenshot at the end.
    void Run(const char* driver, Screenshot* shot)
    {
        const ScreenCase& c = GetParam();
        Services services;
        std::vector<std::string> arguments;
        if (driver != nullptr)
            arguments = {"--card", add_on_path(driver)};
        ASSERT_EQ(services.StartDisplay("640x480", DisplayBackend::Headless, arguments), Y_OK);
        DisplayControl control;
        ASSERT_EQ(control.Check(), Y_OK);
        if (c.space != 0) {
            ASSERT_EQ(set_screen_space(0, c.space), Y_OK);
        }
        YScreen().SetDesktopColor(make_color(40, 90, 160), false);
        std::string log = root_path() + "/app-" + std::to_string(fRun++) + ".log";
        team_id app = start_team(bin_path("display_event_app"), {log, "Card", "60", "80"});
        ASSERT_GE(app, 0);
        WindowInfo window;
        ASSERT_EQ(control.WaitForWindow("Card", 10000000, &window), Y_OK);
        ASSERT_TRUE(wait_for_line(log, "Draw right 0,0,99,99", 10000000));
        // Drag by the tab, in steps, down and to the right, then back a bit.
        YPoint grip(window.frame.left + 30, window.frame.top - 8);   // the title, clear of the buttons
        ASSERT_EQ(control.MovePointer(grip), Y_OK);
        ASSERT_EQ(control.SetButtons(grip, 1), Y_OK);
        for (YPoint step : {YPoint(30, 20), YPoint(60, 45), YPoint(200, 130), YPoint(170, 120)})
            ASSERT_EQ(control.MovePointer(grip + step), Y_OK);
        ASSERT_EQ(control.SetButtons(grip + YPoint(170, 120), 0), Y_OK);
        auto moved = [&] {
            std::vector<WindowInfo> windows;
            if (control.ListWindows(&windows) != Y_OK)
                return false;
            for (const WindowInfo& w : windows)
                if (w.title == "Card" && w.frame.left == window.frame.left + 170 && w.frame.top == window.frame.top + 120)
                    return true;
            return false;
        };
        ASSERT_TRUE(wait_until(moved, 10000000));
        // The screenshot settles once the window has drawn after the move.
        Screenshot previous;
        auto settled = [&] {
            if (control.TakeScreenshot(-1, shot) != Y_OK)
                return false;
            bool same = previous.pixels == shot->pixels;
            previous = *shot;
            return same;
        };
        ASSERT_TRUE(wait_until(settled, 10000000));
        stop_team(app);
    }

    int fRun = 0;
};

TEST_P(CardBackendScreens, TheCardShowsWhatTheHeadlessScreenShows)
{
    const ScreenCase& c = GetParam();
    add_machine_devices(std::string(c.card) + "\n");
    Screenshot headless, card;
    Run(nullptr, &headless);
    Run(c.driver, &card);
    ASSERT_EQ(card.width, headless.width);
    ASSERT_EQ(card.height, headless.height);
    size_t differences = 0, first = 0;
    for (size_t i = 0; i < headless.pixels.size(); i++)
        if (card.pixels[i] != headless.pixels[i] && differences++ == 0)
            first = i;
    EXPECT_EQ(differences, 0u) << "first at pixel " << first / 4 << " (" << (first / 4) % 640 << ", "
                               << (first / 4) / 640 << ")";
}

INSTANTIATE_TEST_SUITE_P(Cards, CardBackendScreens,
    ::testing::Values(ScreenCase{"card tt model=twinfire memory=4096", "Twinfire.so", 0},
        ScreenCase{"card tt model=twinfire memory=4096", "Twinfire.so", 0x1},
        ScreenCase{"card i model=imagine device=0x2339 variant=0", "imagine.so", 0},
        ScreenCase{"card i model=imagine device=0x2339 variant=0", "imagine.so", 0x1},
        ScreenCase{"card i model=imagine device=0x2339 variant=0", "imagine.so", 0x20},
        ScreenCase{"card i model=imagine device=0x2309 memory=4096", "imagine-earliest/imagine.so", 0},
        ScreenCase{"card i model=imagine device=0x493D variant=0", "imagine.so", 0},
        // A card without hooks: the processor draws everything.
        ScreenCase{"card i model=imagine device=0x5348", "imagine.so", 0x1}),
    [](const auto& info) { return std::to_string(info.index); });
