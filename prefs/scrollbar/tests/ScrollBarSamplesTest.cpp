// ScrollBar's geometry without a display: knob lengths, the handle's tips,
// the view's hit targets and the handle's tracking.

#include "ScrollBarSamples.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

using namespace scrollbar;

TEST(ScrollBarSamplesTest, KnobLengthsAndHandleTips)
{
    struct Case {
        bool doubleArrows;
        bool proportional;
        int32 minimum;
        float length;
    };
    const Case cases[] = {
        {true, true, 15, 49}, {false, true, 15, 72}, {true, true, 50, 50}, {true, false, 15, 15},
        {false, false, 8, 8}, {false, true, 50, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        YRect trough = SampleTrough(YRect(14, 32, 142, 46), c.doubleArrows);
        EXPECT_EQ(trough.Width(), c.doubleArrows ? 66 : 96);
        YRect knob = SampleKnob(trough, c.proportional, c.minimum);
        EXPECT_EQ(knob.Width(), c.length);
        EXPECT_EQ(knob.left, trough.left + (trough.Width() - c.length) / 2);
    }
    EXPECT_EQ(HandleTipX(50), 94);
    EXPECT_EQ(HandleTipX(50) + 165, 259);
    EXPECT_EQ(HandleTipX(8), 52);
    EXPECT_EQ(HandleTipX(8) + 165, 217);
}

TEST(ScrollBarSamplesTest, HitTargetsFollowWhatIsShown)
{
    scroll_bar_info shown = {true, true, 1, 15};
    struct Case {
        YPoint where;
        int32 target;
    };
    const Case cases[] = {
        {YPoint(20, 40), 0},      // double arrows already chosen
        {YPoint(20, 85), 2},      // single arrows
        {YPoint(170, 40), 0},     // proportional already chosen
        {YPoint(170, 85), 4},     // fixed
        {YPoint(14, 148), 5},     // knob style 0, corner included
        {YPoint(100, 180), 0},    // style 1 is the one shown
        {YPoint(142, 216), 7},
        {YPoint(199, 157), 8},    // the knob's handle
        {YPoint(224, 172), 8},    // 209 + 15
        {YPoint(225, 172), 0},
        {YPoint(250, 200), 0},    // the Defaults button's place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where.x);
        SCOPED_TRACE(c.where.y);
        EXPECT_EQ(HitTarget(c.where, shown), c.target);
    }
    shown.double_arrows = false;
    EXPECT_EQ(HitTarget(YPoint(20, 40), shown), 1);
    EXPECT_EQ(HitTarget(YPoint(20, 85), shown), 0);

    EXPECT_EQ(HandleSize(YPoint(274, 150), 15), 50);
    EXPECT_EQ(HandleSize(YPoint(184, 150), 15), 8);
    EXPECT_EQ(HandleSize(YPoint(230.7f, 150), 15), 26);
    EXPECT_EQ(HandleSize(YPoint(230, 137), 15), 15);   // above the tracking rectangle
    EXPECT_EQ(HandleSize(YPoint(275, 150), 30), 30);
}
