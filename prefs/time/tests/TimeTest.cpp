// Time's looks and Time as a person uses it: the clock and calendar view
// at a fixed clock against goldens (8 and 32 bits); the program driven
// across processes in the headless display server, with the machine's
// clock, zone and hardware-clock mode read back from the kernel.

#include "MClockView.h"

#include "Bitmap.h"
#include "DisplayControl.h"
#include "Gallery.h"
#include "MenuField.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "RadioButton.h"
#include <testing/LabelFits.h>
#include "testing/PngGolden.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"
#include "ground/Machine.h"

#include <testing/Alerts.h>
#include <testing/SaveChecks.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unistd.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;

time_t FixedClock()
{
    return 1798367405;   // 2026-12-27 10:30:05 GMT
}

// The clock view in the bitmap, attached and drawn once.
MClockView* DrawClock(YBitmap* bitmap)
{
    auto* view = new MClockView(bitmap->Bounds(), "View1");
    bitmap->AddChild(view);
    EXPECT_TRUE(bitmap->Lock());
    view->AttachedToWindow();
    bitmap->Unlock();
    gallery::DrawOffscreen(bitmap);
    return view;
}

class TimeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK); }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    void StartTime()
    {
        fTeam = start_team(bin_path("Time"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Time", kWait, &fWindow), Y_OK);
        ASSERT_TRUE(window_active(fControl, fWindow, kWait));
    }

    YRect View(const std::string& name)
    {
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& view : views) {
            if (view.name == name || view.label == name)
                return view.frame.OffsetByCopy(fWindow.frame.left, fWindow.frame.top);
        }
        ADD_FAILURE() << "no view " << name;
        return YRect();
    }

    static YPoint Center(YRect r) { return YPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

}   // namespace

TEST(TimeGoldenTest, ClockAndCalendarAtAFixedClock)
{
    setenv("TZ", "UTC", 1);
    tzset();
    MClockView::sClock = FixedClock;
    for (auto [space, suffix] : {std::pair{Y_CMAP8, "8"}, std::pair{Y_RGB32, "32"}}) {
        SCOPED_TRACE(suffix);
        YBitmap bitmap(YRect(0, 0, 145, 208), Y_BITMAP_ACCEPTS_VIEWS, space);
        DrawClock(&bitmap);
        EXPECT_TRUE(CompareWithGolden(bitmap, std::string("time_clock_") + suffix));
    }
}

// Escape ends an edit begun with Tab: by the next pulse the clock shows
// no time field selected, though no value changed.
TEST(TimeGoldenTest, EscapeLeavesNoTimeFieldShownSelected)
{
    setenv("TZ", "UTC", 1);
    tzset();
    MClockView::sClock = FixedClock;
    const char tab = Y_TAB, escape = Y_ESCAPE;
    // A point of each field's box (hour, minute, second, half-day) that
    // no digit covers.
    const int32 fieldLeft[4] = {38, 56, 74, 93};
    for (int field = 0; field < 4; field++) {
        SCOPED_TRACE(field);
        YBitmap bitmap(YRect(0, 0, 145, 208), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
        MClockView* view = DrawClock(&bitmap);
        ASSERT_TRUE(bitmap.Lock());
        for (int i = 0; i <= field; i++)
            view->KeyDown(&tab, 1);
        view->Sync();
        rgb_color selected = bitmap.ColorAt(fieldLeft[field] + 1, 35);
        view->KeyDown(&escape, 1);
        view->Pulse();
        view->Sync();
        rgb_color after = bitmap.ColorAt(fieldLeft[field] + 1, 35);
        bitmap.Unlock();
        EXPECT_EQ(int(selected.blue), 255) << "the field is shown selected while edited";
        EXPECT_EQ(int(after.red), 216);
        EXPECT_EQ(int(after.green), 216);
        EXPECT_EQ(int(after.blue), 216);
    }
}

// A clock that has run through its pulses looks as one drawn afresh at the
// time it shows: the colons between the fields do not darken, whether the
// pulses found a field changed or none.
TEST(TimeGoldenTest, PulsesLeaveTheClockAsDrawnAfresh)
{
    setenv("TZ", "UTC", 1);
    tzset();
    static time_t now;
    MClockView::sClock = [] { return now; };
    now = FixedClock();
    YBitmap ticked(YRect(0, 0, 145, 208), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    MClockView* view = DrawClock(&ticked);
    ASSERT_TRUE(ticked.Lock());
    for (int pulse = 0; pulse < 8; pulse++) {
        if (pulse % 2 == 1)
            now++;   // every other pulse within the same second
        view->Pulse();
    }
    view->Sync();
    ticked.Unlock();
    YBitmap fresh(YRect(0, 0, 145, 208), Y_BITMAP_ACCEPTS_VIEWS, Y_RGB32);
    DrawClock(&fresh);
    int32 differing = 0;
    for (int32 y = 30; y <= 50; y++)
        for (int32 x = 30; x <= 115; x++) {
            rgb_color a = ticked.ColorAt(x, y), b = fresh.ColorAt(x, y);
            differing += a.red != b.red || a.green != b.green || a.blue != b.blue;
        }
    EXPECT_EQ(differing, 0);
    MClockView::sClock = FixedClock;
}

TEST_F(TimeTest, ATypedHourCommittedByEnterMovesTheMachinesClock)
{
    StartTime();
    YRect clock = View("View1");
    time_t before = time_t(real_time_clock());
    tm then;
    localtime_r(&before, &then);
    // The hour field, then 5 and Enter.
    ASSERT_EQ(fControl.Click(clock.LeftTop() + YPoint(45, 40)), Y_OK);
    ASSERT_EQ(fControl.Type("5"), Y_OK);
    ASSERT_EQ(fControl.PressKey(0x47), Y_OK);
    int expected = then.tm_hour >= 12 ? 17 : 5;
    EXPECT_TRUE(wait_until([&] {
        time_t now = time_t(real_time_clock());
        tm parts;
        localtime_r(&now, &parts);
        return parts.tm_hour == expected;
    }, kWait));
    // The host's clock is never touched: only the machine's offset moved.
    EXPECT_LT(std::abs(double(time(nullptr) - before)), 600.0);
}

// This machine's clock keeps GMT whichever mode the hardware clock is said
// to keep: after either choice the clock still shows the system's zone, so
// a typed hour is an hour of that zone, not of GMT.
TEST_F(TimeTest, EitherClockModeShowsTheSystemsZone)
{
    install_timezones();
    std::string etc;
    ASSERT_EQ(find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, false), Y_OK);
    std::string tokyo = etc + "/timezones/Asia/Tokyo";
    if (access(tokyo.c_str(), F_OK) != 0)
        GTEST_SKIP() << "tzdata is not installed (Debian package tzdata)";
    // Nine hours from GMT, all the year; this process reads it too.
    ASSERT_EQ(set_timezone(tokyo.c_str()), Y_OK);
    StartTime();
    for (const char* mode : {"gmt", "local"}) {
        SCOPED_TRACE(mode);
        bool gmt = std::string(mode) == "gmt";
        ASSERT_EQ(fControl.Click(Center(View(mode))), Y_OK);
        rtc_info info = {};
        ASSERT_TRUE(wait_until([&] { return _kget_rtc_info_(&info) == Y_OK && info.is_gmt == gmt; }, kWait));
        time_t before = time_t(real_time_clock());
        tm then;
        localtime_r(&before, &then);
        ASSERT_EQ(fControl.Click(View("View1").LeftTop() + YPoint(45, 40)), Y_OK);
        ASSERT_EQ(fControl.Type("5"), Y_OK);
        ASSERT_EQ(fControl.PressKey(0x47), Y_OK);
        int expected = then.tm_hour >= 12 ? 17 : 5;
        int shown = -1;
        EXPECT_TRUE(wait_until([&] {
            time_t now = time_t(real_time_clock());
            tm parts;
            localtime_r(&now, &parts);
            shown = parts.tm_hour;
            return shown == expected;
        }, kWait)) << "hour " << shown;
    }
}

// The clock mode buttons are as wide as their labels need in the size they
// are drawn in.
TEST_F(TimeTest, TheClockModeButtonsShowTheirWholeLabels)
{
    StartTime();
    const std::pair<const char*, const char*> buttons[] = {{"gmt", "GMT"}, {"local", "Local time"}};
    for (auto [name, label] : buttons) {
        SCOPED_TRACE(label);
        YRadioButton sample(YRect(0, 0, 10, 10), "", label, nullptr);
        sample.SetFontSize(12);
        float width = 0, height = 0;
        sample.GetPreferredSize(&width, &height);
        EXPECT_GE(View(name).Width(), width);
    }
}

// The region field is as tall as its menu font needs.
TEST_F(TimeTest, TheRegionFieldShowsTheWholeRegionName)
{
    install_timezones();
    std::string etc;
    ASSERT_EQ(find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, false), Y_OK);
    if (access((etc + "/timezones/Europe").c_str(), F_OK) != 0)
        GTEST_SKIP() << "tzdata is not installed (Debian package tzdata)";
    StartTime();
    auto* menu = new YPopUpMenu("RegionMenu", true, true);
    menu->AddItem(new YMenuItem("Pacific Ocean", nullptr));
    YMenuField sample(YRect(0, 0, 188, 16), "", "Region: ", menu);
    float width = 0, height = 0;
    sample.GetPreferredSize(&width, &height);
    EXPECT_GE(View("Regions").Height(), height);
}

TEST_F(TimeTest, HardwareClockModeAndZoneAreSaved)
{
    install_timezones();
    std::string etc;
    ASSERT_EQ(find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, false), Y_OK);
    etc += "/timezones/Europe";
    if (access(etc.c_str(), F_OK) != 0)
        GTEST_SKIP() << "tzdata is not installed (Debian package tzdata)";
    std::string paris = etc + "/Paris";
    ASSERT_EQ(set_timezone(paris.c_str()), Y_OK);
    StartTime();
    EXPECT_TRUE(labels_fit(fControl, fWindow));
    ASSERT_EQ(fControl.Click(Center(View("gmt"))), Y_OK);
    std::string common;
    ASSERT_EQ(find_directory(Y_COMMON_SETTINGS_DIRECTORY, &common, true), Y_OK);
    std::string mode = common + "/RTC_time_settings";
    EXPECT_TRUE(wait_until([&] { return read_file(mode) == "gmt  \n"; }, kWait));
    rtc_info info = {};
    EXPECT_TRUE(wait_until([&] { return _kget_rtc_info_(&info) == Y_OK && info.is_gmt; }, kWait));
    ASSERT_EQ(fControl.Click(Center(View("local"))), Y_OK);
    EXPECT_TRUE(wait_until([&] { return read_file(mode) == "local\n"; }, kWait));

    // Another city of the region found at start, then Save.
    YRect list = View("CityList");
    ASSERT_EQ(fControl.Click(list.LeftTop() + YPoint(20, 6)), Y_OK);
    ASSERT_EQ(fControl.Click(Center(View("Save"))), Y_OK);
    char zone[1024];
    bool gmt = true;
    EXPECT_TRUE(wait_until([&] {
        return _kget_tzfilename_(zone, sizeof(zone), &gmt) == Y_OK && std::string(zone) != paris
            && std::string(zone).rfind(etc + "/", 0) == 0;
    }, kWait)) << zone;
}

// The clock mode and the window's place are saved into new files that take
// the old names: a second name of each old file keeps its old bytes whole,
// so a save cut short never leaves a short or empty file.
TEST_F(TimeTest, SavesNeverWriteIntoTheOldFiles)
{
    std::string common, user;
    ASSERT_EQ(find_directory(Y_COMMON_SETTINGS_DIRECTORY, &common, true), Y_OK);
    ASSERT_EQ(find_directory(Y_USER_SETTINGS_DIRECTORY, &user, true), Y_OK);
    // A place on the screen, and bytes past it that a save writes no more.
    const float place[3] = {100, 80, 7};
    const std::string files[] = {common + "/RTC_time_settings", user + "/Time_settings"};
    const std::string old[] = {"local\n", std::string(reinterpret_cast<const char*>(place), sizeof(place))};
    for (int i = 0; i < 2; i++)
        second_name_of(files[i], old[i]);
    StartTime();
    EXPECT_EQ(fWindow.frame.LeftTop(), YPoint(100, 80));
    ASSERT_EQ(fControl.Click(Center(View("gmt"))), Y_OK);
    EXPECT_TRUE(wait_until([&] { return read_file(files[0]) == "gmt  \n"; }, kWait));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
    fTeam = -1;
    EXPECT_EQ(read_file(files[1]), old[1].substr(0, 8));
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(read_file(files[i] + ".old"), old[i]);
        unlink((files[i] + ".old").c_str());
    }
}
