// Screen's model without a display: the space table and depth classes, the
// current space of a frame, the "Sorry!" text, the relative position, the
// monitor picture, the ramp values and the command line.

#include "ScreenSpaces.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

using namespace screen;

TEST(ScreenSpacesTest, SpacesDepthClassesAndTheCurrentSpace)
{
    struct Case {
        YRect frame;
        color_space space;
        uint32 expected;
        int32 item;
    };
    const Case cases[] = {
        {YRect(0, 0, 639, 479), Y_CMAP8, 0x1, 83},
        {YRect(0, 0, 639, 479), Y_GRAY8, 0x1, 83},
        {YRect(0, 0, 1023, 767), Y_RGB16, 0x80, 85},
        {YRect(0, 0, 1023, 767), Y_RGB15, 0x80, 85},
        {YRect(0, 0, 1023, 767), Y_RGB32, 0x1000, 85},
        {YRect(0, 0, 1023, 767), Y_RGB24, 0x1000, 85},
        {YRect(0, 0, 1151, 863), Y_RGB16, 0x10000, 86},
        {YRect(0, 0, 1151, 899), Y_CMAP8, 0x8000, 86},
        {YRect(0, 0, 1599, 1199), Y_RGB32_BIG, 0x4000, 88},
        // Class none takes the 32-bit column.
        {YRect(0, 0, 1279, 1023), color_space(0x7ff), 0x2000, 87},
        {YRect(0, 0, 799, 599), Y_RGB32, 0x800, 84},
        {YRect(0, 0, 799, 598), Y_RGB32, 0xdead, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        uint32 space = 0xdead;
        int32 item = -1;
        CurrentSpace(c.frame, c.space, &space, &item);
        EXPECT_EQ(space, c.expected);
        EXPECT_EQ(item, c.item);
    }
    // The high-resolution set is the three large rows.
    uint32 high = 0;
    for (int r = 3; r < 6; r++) {
        for (uint32 s : kSpaceRows[r].spaces)
            high |= s;
    }
    EXPECT_EQ(high, kHighResolutionSpaces);
    EXPECT_EQ(SorryText(0x20000), "Sorry!  1152x900 at 32-bits/pixel is not supported on this device.");
    EXPECT_EQ(SorryText(0x20), "Sorry!  640x480 at 16-bits/pixel is not supported on this device.");
    EXPECT_EQ(SorryText(0x40000), "");
}

TEST(ScreenSpacesTest, RelativePositionAndMonitorPicture)
{
    // 640x480 to 1024x768: a window at 82 and 311 wide goes to 178.
    YPoint moved = RelativePosition(YRect(82, 25, 393, 251), YRect(0, 0, 639, 479), YRect(0, 0, 1023, 767));
    EXPECT_EQ(moved.x, 178);
    EXPECT_EQ(moved.y, 53);
    // The right edge stays at the right edge.
    YPoint right = RelativePosition(YRect(328, 0, 639, 226), YRect(0, 0, 639, 479), YRect(0, 0, 1023, 767));
    EXPECT_EQ(right.x, 1023 - 311);

    // Screens no larger than the window (311 x 226): a place on the screen
    // every time, never one divided by no room or one of the wrong side.
    struct Move {
        YRect window, last, now;
        YPoint expected;
    };
    const Move moves[] = {
        // From a screen exactly the window's size (312 x 227): no room to
        // keep a place in, so the left-top edges.
        {YRect(5, 5, 316, 231), YRect(0, 0, 311, 226), YRect(0, 0, 639, 479), YPoint(0, 0)},
        // From a smaller screen: the window stays on the next one.
        {YRect(5, 5, 316, 231), YRect(0, 0, 299, 199), YRect(0, 0, 639, 479), YPoint(0, 0)},
        // To a smaller screen: its left-top corner (its tab) stays on it.
        {YRect(328, 253, 639, 479), YRect(0, 0, 639, 479), YRect(0, 0, 299, 199), YPoint(0, 0)},
        // To one of exactly the window's size.
        {YRect(82, 25, 393, 251), YRect(0, 0, 639, 479), YRect(0, 0, 311, 226), YPoint(0, 0)},
    };
    for (const Move& m : moves) {
        YPoint p = RelativePosition(m.window, m.last, m.now);
        EXPECT_EQ(p, m.expected) << p.x << "," << p.y;
    }

    struct Picture {
        YRect frame;
        YRect picture;
    };
    const Picture pictures[] = {
        {YRect(0, 0, 1023, 767), YRect(43, 46, 43 + 64, 46 + 48)},
        {YRect(0, 0, 1599, 1199), YRect(25, 32, 25 + 100, 32 + 75)},
        {YRect(0, 0, 639, 479), YRect(55, 55, 55 + 40, 55 + 30)},
    };
    for (const Picture& p : pictures)
        EXPECT_EQ(MonitorPicture(p.frame), p.picture);
    EXPECT_EQ(RampValue(0, 288), 0);
    EXPECT_EQ(RampValue(287, 288), 255);
    EXPECT_EQ(RampValue(144, 288), 128);
}

TEST(ScreenSpacesTest, CommandLineArguments)
{
    using A = CommandAction;
    struct Case {
        std::vector<const char*> args;
        std::vector<std::pair<A::Kind, uint32>> expected;   // kind and space (or rate)
    };
    const Case cases[] = {
        {{"-res", "1024x768", "16", "-nogui"}, {{A::kResolution, 0x80}, {A::kNoGui, 0}}},
        {{"-f", "-nogui", "-res", "1280x1024", "32"}, {{A::kForce, 0}, {A::kNoGui, 0}, {A::kResolution, 0x2000}}},
        {{"-f", "-f"}, {{A::kForce, 0}, {A::kForce, 0}}},
        {{"-res", "1152x900", "8"}, {{A::kResolution, 0x8000}}},
        // A capital X does not match; the "8" after it is no option.
        {{"-res", "1024X768", "8", "-nogui"}, {{A::kNoGui, 0}}},
        // A depth that does not match is consumed all the same.
        {{"-res", "640x480", "24", "-nogui"}, {{A::kNoGui, 0}}},
        {{"-res", "640x480", "-nogui"}, {}},
        {{"--help", "junk", "-ref", "72.5"}, {{A::kHelp, 0}, {A::kRefresh, 72}}},
        {{"-ref", "fast"}, {{A::kRefresh, 0}}},
        // Values missing at the end read nothing past the arguments.
        {{"-res"}, {}},
        {{"-res", "800x600"}, {}},
        {{"-ref"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"Screen"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        std::vector<A> actions = ParseCommandLine(int32(argv.size()), argv.data());
        ASSERT_EQ(actions.size(), c.expected.size());
        for (size_t i = 0; i < actions.size(); i++) {
            EXPECT_EQ(actions[i].kind, c.expected[i].first);
            if (actions[i].kind == A::kResolution) {
                EXPECT_EQ(actions[i].space, c.expected[i].second);
            }
            if (actions[i].kind == A::kRefresh) {
                EXPECT_EQ(uint32(actions[i].rate), c.expected[i].second);
            }
        }
    }
}
