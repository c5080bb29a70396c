// Mouse: its settings record without a display, and the program as a
// person uses it across processes (Defaults and Revert, a button's map
// chosen on the picture), with the platform's mouse settings read back and
// their effect seen by another team's window (this test's own): a mapped
// button arrives as its logical button, the click speed counts clicks.

#include "MouseSettings.h"

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "View.h"
#include "Window.h"
#include "YMessage.h"

#include <testing/Alerts.h>
#include <testing/LabelFits.h>
#include <testing/SaveChecks.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <unistd.h>

using namespace verdan_test;
using namespace yeb::display;
using namespace mouseprefs;

namespace {

const bigtime_t kWait = 30000000;

class ClickView : public YView {
public:
    ClickView() : YView(YRect(0, 0, 99, 99), "clicks", Y_FOLLOW_ALL_SIDES, Y_WILL_DRAW) {}
    void MouseDown(YPoint) override
    {
        YMessage* message = Window()->CurrentMessage();
        int32 value = 0;
        message->FindInt32("buttons", &value);
        fButtons = value;
        message->FindInt32("clicks", &value);
        fClicks = value;
        fDowns++;
    }
    std::atomic<int32> fButtons{0}, fClicks{0}, fDowns{0};
};

class MouseTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK); }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    void StartMouse()
    {
        fTeam = start_team(bin_path("Mouse"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Mouse", kWait, &fWindow), Y_OK);
        // A click on a window not yet active only activates it.
        ASSERT_TRUE(window_active(fControl, fWindow, kWait));
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
    }

    YRect Labelled(const std::string& label)
    {
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
        for (const ViewInfo& view : views) {
            if (view.label == label || view.name == label)
                return view.frame.OffsetByCopy(fWindow.frame.left, fWindow.frame.top);
        }
        ADD_FAILURE() << "no view " << label;
        return YRect();
    }

    static mouse_map Map()
    {
        mouse_map map = {};
        get_mouse_map(&map);
        return map;
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

}   // namespace

TEST(MouseRecordTest, ClampingFactoryValuesAndTheFile)
{
    struct Case {
        int64 time;
        int32 speed;
        int64 clampedTime;
        int32 clampedSpeed;
    };
    const Case cases[] = {{2000000, 12, 1000000, 10}, {-5, -3, 0, 0}, {250000, 4, 250000, 4}};
    for (const Case& c : cases) {
        MouseRecord record = FactoryRecord();
        record.clickTime = c.time;
        record.speed = c.speed;
        ClampRecord(&record);
        EXPECT_EQ(record.clickTime, c.clampedTime);
        EXPECT_EQ(record.speed, c.clampedSpeed);
    }
    MouseRecord factory = FactoryRecord();
    EXPECT_EQ(factory.type, 3);
    EXPECT_EQ(factory.left, 1);
    EXPECT_EQ(factory.right, 2);
    EXPECT_EQ(factory.middle, 4);
    EXPECT_EQ(factory.speed, 7);
    EXPECT_EQ(factory.clickTime, 500000);
    std::string bytes = SettingsFileBytes(factory, 12.5f, 40);
    ASSERT_EQ(bytes.size(), 44u);
    float left = 0;
    memcpy(&left, bytes.data() + 36, 4);
    EXPECT_EQ(left, 12.5f);
}

TEST_F(MouseTest, DefaultsAndRevertSetThePlatform)
{
    mouse_map odd = {2, 1, 4};
    ASSERT_EQ(set_mouse_map(&odd), Y_OK);
    ASSERT_EQ(set_mouse_speed(3), Y_OK);
    ASSERT_EQ(set_click_speed(250000), Y_OK);
    StartMouse();
    ASSERT_EQ(fControl.Click(YPoint((Labelled("Defaults").left + Labelled("Defaults").right) / 2,
                  (Labelled("Defaults").top + Labelled("Defaults").bottom) / 2)),
        Y_OK);
    EXPECT_TRUE(wait_until([] {
        int32 speed = 0;
        bigtime_t time = 0;
        get_mouse_speed(&speed);
        get_click_speed(&time);
        return Map().left == 1 && Map().right == 2 && speed == 7 && time == 500000;
    }, kWait));
    YRect revert = Labelled("Revert");
    ASSERT_EQ(fControl.Click(YPoint((revert.left + revert.right) / 2, (revert.top + revert.bottom) / 2)), Y_OK);
    EXPECT_TRUE(wait_until([] {
        int32 speed = 0;
        bigtime_t time = 0;
        get_mouse_speed(&speed);
        get_click_speed(&time);
        return Map().left == 2 && Map().right == 1 && speed == 3 && time == 250000;
    }, kWait));
    // Quitting writes the 44-byte file with the last values.
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    status_t exitValue = -1;
    ASSERT_EQ(wait_team(fTeam, kWait, &exitValue), Y_OK);
    fTeam = -1;
    std::string file = read_file(system_path("/boot/home/config/settings/Mouse_settings"));
    ASSERT_EQ(file.size(), 44u);
    MouseRecord record;
    memcpy(&record, file.data(), sizeof(record));
    EXPECT_EQ(record.left, 2);
    EXPECT_EQ(record.speed, 3);
}

TEST_F(MouseTest, AButtonChosenOnThePictureIsMappedForEveryWindow)
{
    StartMouse();
    YRect type = Labelled("mouse type");
    // The right button of the 3-button picture; its menu's third item is "3".
    YPoint right(type.left + 100, type.top + 55);
    ASSERT_EQ(fControl.Drag(right, right + YPoint(12, 40)), Y_OK);
    EXPECT_TRUE(wait_until([] { return Map().right == 4; }, kWait));

    // The physical right button now arrives as logical button 3 (code 4).
    auto* window = new YWindow(YRect(500, 400, 599, 499), "Clicks", Y_TITLED_WINDOW, 0);
    auto* view = new ClickView;
    window->AddChild(view);
    window->Show();
    WindowInfo clicks;
    ASSERT_EQ(fControl.WaitForWindow("Clicks", kWait, &clicks), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(550, 450), Y_PRIMARY_MOUSE_BUTTON), Y_OK);   // activates the window
    int32 downs = view->fDowns;
    ASSERT_EQ(fControl.Click(YPoint(550, 450), Y_SECONDARY_MOUSE_BUTTON), Y_OK);
    // The activating click may reach the view after `downs` was read, or
    // not at all (the window not yet active): the last down is the one that
    // counts.
    EXPECT_TRUE(wait_until([&] { return view->fDowns > downs && view->fButtons == int32(Y_TERTIARY_MOUSE_BUTTON); },
        kWait))
        << "buttons " << view->fButtons;

    // Two quick clicks: one each with no double-click time, a double click
    // with a second.
    ASSERT_EQ(set_click_speed(0), Y_OK);
    downs = view->fDowns;
    ASSERT_EQ(fControl.Click(YPoint(560, 460), Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    EXPECT_TRUE(wait_until([&] { return view->fDowns >= downs + 2; }, kWait));
    EXPECT_EQ(view->fClicks, 1);
    ASSERT_EQ(set_click_speed(1000000), Y_OK);
    downs = view->fDowns;
    ASSERT_EQ(fControl.Click(YPoint(570, 470), Y_PRIMARY_MOUSE_BUTTON, 2), Y_OK);
    EXPECT_TRUE(wait_until([&] { return view->fDowns >= downs + 2; }, kWait));
    EXPECT_EQ(view->fClicks, 2);
    if (window->Lock())
        window->Quit();
}

// The settings and the window's place are saved at a quit into a new file
// that takes the old name: a second name of the old file keeps its old
// bytes whole, so a save cut short never leaves a short or empty file.
TEST_F(MouseTest, QuittingNeverWritesIntoTheOldSettingsFile)
{
    StartMouse();
    const std::string data = system_path("/boot/home/config/settings/Mouse_settings");
    const std::string second = second_name_of(data, "old settings");
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
    fTeam = -1;
    EXPECT_EQ(read_file(data).size(), 44u);
    EXPECT_EQ(read_file(second), "old settings");
    unlink(second.c_str());
}
