// The status window's "window" setting: written in its seven-number form
// and read back, with malformed values refused.

#include "PTStartup.h"

#include <gtest/gtest.h>

using namespace porterly;

TEST(PorterlyWindowSetting, WrittenAndReadBack)
{
    WindowSetting setting;
    setting.zoomed = false;
    setting.savedWidth = 318;
    setting.savedHeight = 320;
    setting.left = 82;
    setting.right = 400;
    setting.top = 30;
    setting.bottom = 83;
    std::string text = format_window_setting(setting);
    EXPECT_EQ(text, "0 318.000000 320.000000 82.000000 400.000000 30.000000 83.000000");
    WindowSetting read;
    ASSERT_TRUE(parse_window_setting(text, &read));
    EXPECT_FALSE(read.zoomed);
    EXPECT_EQ(read.savedWidth, 318);
    EXPECT_EQ(read.savedHeight, 320);
    EXPECT_EQ(read.left, 82);
    EXPECT_EQ(read.right, 400);
    EXPECT_EQ(read.top, 30);
    EXPECT_EQ(read.bottom, 83);
    // Any number other than 0 is the zoomed flag.
    ASSERT_TRUE(parse_window_setting("7 0 0 1 2 3 4", &read));
    EXPECT_TRUE(read.zoomed);
}

TEST(PorterlyWindowSetting, MalformedValuesAreRefused)
{
    for (const char* text : {"", "1 2 3 4 5 6", "one 0 0 0 0 0 0", "1 0 0 0 0 0 x"}) {
        SCOPED_TRACE(text);
        WindowSetting read;
        read.left = 9;
        EXPECT_FALSE(parse_window_setting(text, &read));
        EXPECT_EQ(read.left, 9);
    }
}
