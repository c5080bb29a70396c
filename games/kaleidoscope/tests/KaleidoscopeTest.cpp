// Kaleidoscope in a real window of the headless display server: its pattern
// is mirror-symmetric about the window's centre, a resize restarts it about
// the new centre, and a tiny window survives.

#include <gtest/gtest.h>
#include <testing/LabelFits.h>
#include <testing/TestRoot.h>

#include "DisplayControl.h"

#include <algorithm>
#include <cstring>
#include "ground/Kernel.h"

using namespace verdan_test;
using namespace yeb::display;

namespace {

struct Symmetry {
    int lit = 0;
    int mirrored = 0;
};

// The window's content in a screenshot of the window (which also shows its
// border and tab).
Screenshot content(const Screenshot& shot, const YRect& frame)
{
    Screenshot c;
    c.width = int32(frame.Width()) + 1;
    c.height = int32(frame.Height()) + 1;
    int ox = int(frame.left - shot.frame.left), oy = int(frame.top - shot.frame.top);
    c.pixels.assign(size_t(c.width) * size_t(c.height) * 4, 0);
    for (int y = 0; y < c.height && y + oy < shot.height; y++)
        for (int x = 0; x < c.width && x + ox < shot.width; x++)
            memcpy(&c.pixels[(size_t(y) * size_t(c.width) + size_t(x)) * 4],
                &shot.pixels[(size_t(y + oy) * size_t(shot.width) + size_t(x + ox)) * 4], 4);
    return c;
}

bool lit(const Screenshot& s, int x, int y)
{
    const uint8* p = &s.pixels[(size_t(y) * size_t(s.width) + size_t(x)) * 4];
    return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

// How many lit pixels have lit mirror images about the vertical and the
// horizontal axis through (cx, cy).
Symmetry symmetry(const Screenshot& s, int cx, int cy)
{
    Symmetry m;
    for (int y = 0; y < s.height; y++) {
        for (int x = 0; x < s.width; x++) {
            if (!lit(s, x, y))
                continue;
            m.lit++;
            int mx = 2 * cx - x, my = 2 * cy - y;
            if (mx >= 0 && mx < s.width && my >= 0 && my < s.height && lit(s, mx, y) && lit(s, x, my))
                m.mirrored++;
        }
    }
    return m;
}

class KaleidoscopeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        fTeam = start_team(bin_path("Kaleidoscope"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Kaleidoscope", 20000000, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
    }
    void TearDown() override { stop_team(fTeam); }

    // Waits until the window shows a pattern of some size; its screenshot.
    bool Pattern(Screenshot* shot, int minimum = 2000)
    {
        return wait_until(
            [&] {
                WindowInfo info;
                if (fControl.WaitForWindow("Kaleidoscope", 1000000, &info) != Y_OK)
                    return false;
                fWindow = info;
                Screenshot whole;
                if (fControl.TakeScreenshot(info.id, &whole) != Y_OK)
                    return false;
                *shot = content(whole, info.frame);
                // Lines on a black ground: enough of both.
                int n = 0, samples = 0;
                for (int y = 0; y < shot->height; y += 2)
                    for (int x = 0; x < shot->width; x += 2, samples++)
                        n += lit(*shot, x, y);
                return n * 4 >= minimum && n < samples * 7 / 10;
            },
            20000000);
    }

    void Drag(YPoint from, YPoint to)
    {
        ASSERT_EQ(fControl.SetButtons(from, 1), Y_OK);
        ASSERT_EQ(fControl.MovePointer(YPoint((from.x + to.x) / 2, (from.y + to.y) / 2)), Y_OK);
        ASSERT_EQ(fControl.MovePointer(to), Y_OK);
        ASSERT_EQ(fControl.SetButtons(to, 0), Y_OK);
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

}   // namespace

TEST_F(KaleidoscopeTest, FillsMostOfTheScreenWithAMirroredPattern)
{
    // The screen inset by 8, the left edge 6 further left and the top 28 down.
    EXPECT_EQ(fWindow.frame, YRect(2, 36, 631, 471));
    // Lines drawn over each other may hide a mirror image's colour, never
    // its place: nearly every lit pixel has its images lit (once the window
    // has been cleared and drawn, not while it first shows).
    Screenshot shot;
    Symmetry s;
    int cx = (int(fWindow.frame.Width())) / 2;
    int cy = (int(fWindow.frame.Height())) / 2;
    EXPECT_TRUE(wait_until(
        [&] {
            if (!Pattern(&shot))
                return false;
            s = symmetry(shot, cx, cy);
            return s.lit > 2000 && s.mirrored > s.lit * 95 / 100;
        },
        30000000))
        << s.mirrored << " of " << s.lit;
}

TEST_F(KaleidoscopeTest, ResizeRestartsAboutTheNewCentre)
{
    Screenshot before;
    ASSERT_TRUE(Pattern(&before));
    YRect f = fWindow.frame;
    Drag(YPoint(f.right + 1, f.bottom + 1), YPoint(f.left + 300, f.top + 200));
    ASSERT_TRUE(wait_until(
        [&] {
            WindowInfo info;
            return fControl.WaitForWindow("Kaleidoscope", 1000000, &info) == Y_OK && info.frame.Width() < 400;
        },
        10000000));
    // Once the old pattern is cleared, the new one is symmetric about the
    // new, smaller window's centre.
    Screenshot after;
    ASSERT_TRUE(wait_until(
        [&] {
            if (!Pattern(&after, 500))
                return false;
            Symmetry s = symmetry(after, int(fWindow.frame.Width()) / 2, int(fWindow.frame.Height()) / 2);
            return s.lit > 500 && s.mirrored > s.lit * 95 / 100;
        },
        30000000));
    EXPECT_LT(after.width, 400);
}

TEST_F(KaleidoscopeTest, TinyWindowSurvives)
{
    Screenshot shot;
    ASSERT_TRUE(Pattern(&shot));
    YRect f = fWindow.frame;
    Drag(YPoint(f.right + 1, f.bottom + 1), YPoint(f.left + 3, f.top + 3));
    // Once the window is tiny (the resize can take a while under load),
    // it runs on: it grows again from its new corner and draws.
    WindowInfo info;
    ASSERT_TRUE(wait_until(
        [&] {
            return fControl.WaitForWindow("Kaleidoscope", 1000000, &info) == Y_OK && info.frame.Width() < 100
                && info.frame.Height() < 100;
        },
        20000000));
    snooze(500000);   // a few drawing rounds at the tiny size
    ASSERT_EQ(fControl.WaitForWindow("Kaleidoscope", 5000000, &info), Y_OK);
    f = info.frame;
    Drag(YPoint(f.right + 1, f.bottom + 1), YPoint(f.left + 250, f.top + 250));
    ASSERT_TRUE(Pattern(&shot, 500));
    // And it goes on drawing: the picture changes.
    Screenshot later;
    EXPECT_TRUE(wait_until([&] { return Pattern(&later, 500) && later.pixels != shot.pixels; }, 20000000));
}

TEST_F(KaleidoscopeTest, DrawingLeavesTheDisplayServerFreeForOtherPrograms)
{
    Screenshot shot;
    ASSERT_TRUE(Pattern(&shot));
    // The drawing never rests, yet it is never more than a batch ahead of
    // the server: the server's queue stays nearly empty for the requests
    // of every other program.
    port_id server = find_port("display server");
    ASSERT_GE(server, 0);
    ssize_t most = 0;
    for (int i = 0; i < 200; i++) {
        most = std::max(most, port_count(server));
        snooze(5000);
    }
    EXPECT_LE(most, 4);
}
