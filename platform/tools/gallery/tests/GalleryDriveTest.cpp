// The gallery program driven from outside, as a person would, through the
// display server with displayctl's library: clicks (released inside and
// outside), Space and Enter, the Tab order, a list by click, shift-click,
// arrows and double click, and alerts answered by click, Enter and Escape.

#include "DisplayControl.h"
#include "ControlLook.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "StringItem.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace yeb::display;
using verdan_test::wait_for_line;

namespace {

constexpr bigtime_t kWait = 20000000;

class GalleryDriveTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');   // parameterized names
        fLog = verdan_test::root_path() + "/gallery-" + name + ".log";
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            verdan_test::stop_team(fTeam);
    }

    // Starts the gallery and waits for its window (or its alert's).
    void Start(const std::vector<std::string>& extra, const char* waitTitle = "Gallery")
    {
        std::vector<std::string> args = {"--log", fLog};
        args.insert(args.end(), extra.begin(), extra.end());
        fTeam = verdan_test::start_team(verdan_test::bin_path("gallery"), args);
        ASSERT_GE(fTeam, 0);
        status_t status = fControl.WaitForWindow(waitTitle, kWait, &fWindow);
        if (status != Y_OK) {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& window : windows)
                ADD_FAILURE() << "window \"" << window.title << "\" hidden " << window.hidden;
            ADD_FAILURE() << verdan_test::read_file(fLog);
        }
        ASSERT_EQ(status, Y_OK);
        // Keys go to the active window: wait until it is.
        ASSERT_TRUE(verdan_test::wait_until(
            [&] { return fControl.WaitForWindow(waitTitle, kWait, &fWindow) == Y_OK && fWindow.active; }, kWait));
    }

    // The views of the window (and the focus), fresh from the window.
    std::vector<ViewInfo> Views(std::string* focus = nullptr)
    {
        std::vector<ViewInfo> views;
        EXPECT_EQ(fControl.ListViews(fWindow, &views, focus), Y_OK);
        return views;
    }
    // The `which`-th view of that name from the left.
    YRect FrameOf(const std::string& name, int32 which = 0)
    {
        std::vector<YRect> frames;
        for (const ViewInfo& view : Views()) {
            if (view.name == name)
                frames.push_back(view.frame);
        }
        std::stable_sort(frames.begin(), frames.end(), [](YRect a, YRect b) { return a.left < b.left; });
        if (which < 0 || which >= static_cast<int32>(frames.size())) {
            ADD_FAILURE() << "no view " << name;
            return YRect();
        }
        return frames[which];
    }
    // A point of a view on the screen (offset from its left top).
    YPoint At(const std::string& name, float dx, float dy, int32 which = 0)
    {
        YRect frame = FrameOf(name, which);
        return YPoint(fWindow.frame.left + frame.left + dx, fWindow.frame.top + frame.top + dy);
    }
    YPoint Centre(const std::string& name, int32 which = 0)
    {
        YRect frame = FrameOf(name, which);
        return At(name, frame.Width() / 2, frame.Height() / 2, which);
    }
    std::string Focus()
    {
        std::string focus;
        Views(&focus);
        return focus;
    }
    bool WaitForFocus(const std::string& name)
    {
        return verdan_test::wait_until([&] { return Focus() == name; }, kWait);
    }
    bool Logged(const std::string& line) { return wait_for_line(fLog, line, kWait); }
    int32 Count(const std::string& line)
    {
        std::string text = "\n" + verdan_test::read_file(fLog);
        int32 count = 0;
        for (size_t at = text.find("\n" + line + "\n"); at != std::string::npos;
             at = text.find("\n" + line + "\n", at + 1))
            count++;
        return count;
    }
    // The height of a list row, as the gallery's lists lay them out.
    static float RowHeight()
    {
        YStringItem item("row");
        item.Update(nullptr, yeb_plain_font);
        return item.Height() + 1;
    }

    verdan_test::Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
    std::string fLog;
};

TEST_F(GalleryDriveTest, AClickInvokesOnceAndAReleaseOutsideNever)
{
    Start({});
    ASSERT_EQ(fControl.Click(Centre("button")), Y_OK);
    ASSERT_TRUE(Logged("button BUTN value=0"));
    // Pressed, dragged off and released outside: nothing.
    ASSERT_EQ(fControl.MovePointer(Centre("button")), Y_OK);
    ASSERT_EQ(fControl.SetButtons(Centre("button"), 1), Y_OK);
    YPoint outside = At("button", 20, 120);
    ASSERT_EQ(fControl.MovePointer(outside), Y_OK);
    ASSERT_EQ(fControl.SetButtons(outside, 0), Y_OK);
    // A click on another control marks the end of what the first did.
    ASSERT_EQ(fControl.Click(Centre("check")), Y_OK);
    ASSERT_TRUE(Logged("check CHCK value=1"));
    EXPECT_EQ(Count("button BUTN value=0"), 1);
    // A disabled button sends nothing either.
    ASSERT_EQ(fControl.Click(Centre("disabled button")), Y_OK);
    ASSERT_EQ(fControl.Click(Centre("check")), Y_OK);
    ASSERT_TRUE(Logged("check CHCK value=0"));
    EXPECT_EQ(Count("disabled button BUTN value=0"), 0);
}

TEST_F(GalleryDriveTest, TabOrderSpaceAndEnter)
{
    Start({});
    // Tab walks the navigable views in order, past the disabled ones.
    const char* order[] = {"default", "button", "check", "radio 1", "radio 2", "radio 3", "picture", "toggle"};
    for (const char* name : order) {
        ASSERT_EQ(fControl.PressKey(Y_TAB_KEY), Y_OK);
        ASSERT_TRUE(WaitForFocus(name)) << name << " (focus is " << Focus() << ")";
    }
    ASSERT_EQ(fControl.PressKey(Y_TAB_KEY, Y_SHIFT_KEY), Y_OK);
    ASSERT_TRUE(WaitForFocus("picture"));
    // Space operates the focused control; Enter a focused button.
    ASSERT_EQ(fControl.PressKey(Y_SPACE_KEY), Y_OK);
    ASSERT_TRUE(Logged("picture PICT value=0"));
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(fControl.PressKey(Y_TAB_KEY, Y_SHIFT_KEY), Y_OK);
    ASSERT_TRUE(WaitForFocus("radio 2"));
    ASSERT_EQ(fControl.PressKey(Y_SPACE_KEY), Y_OK);
    ASSERT_TRUE(Logged("radio 2 RDIO value=1"));
    // Enter goes to the default button while no button has the focus ...
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(Logged("default BUTN value=0"));
    // ... and to the focused button when one has.
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(fControl.PressKey(Y_TAB_KEY, Y_SHIFT_KEY), Y_OK);
    ASSERT_TRUE(WaitForFocus("button"));
    ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    ASSERT_TRUE(Logged("button BUTN value=0"));
    EXPECT_EQ(Count("default BUTN value=0"), 1);
}

TEST_F(GalleryDriveTest, ListByClickShiftClickArrowsAndDoubleClick)
{
    Start({});
    float row = RowHeight();
    auto rowPoint = [&](int index) { return At("list", 20, index * row + row / 2); };
    ASSERT_EQ(fControl.Click(rowPoint(1)), Y_OK);
    ASSERT_TRUE(Logged("list LSEL index=1"));
    ASSERT_EQ(fControl.Key(Y_LEFT_SHIFT_RAW, true), Y_OK);
    ASSERT_EQ(fControl.Click(rowPoint(3)), Y_OK);
    ASSERT_EQ(fControl.Key(Y_LEFT_SHIFT_RAW, false), Y_OK);
    ASSERT_TRUE(Logged("list LSEL index=1 index=2 index=3"));
    ASSERT_TRUE(WaitForFocus("list"));   // a click gives the list the focus
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY), Y_OK);
    ASSERT_TRUE(Logged("list LSEL index=4"));
    ASSERT_EQ(fControl.PressKey(Y_DOWN_ARROW_KEY, Y_SHIFT_KEY), Y_OK);
    ASSERT_TRUE(Logged("list LSEL index=4 index=5"));
    ASSERT_EQ(fControl.Click(rowPoint(6), 1, 2), Y_OK);
    ASSERT_TRUE(Logged("list LINV index=6"));
}

TEST_F(GalleryDriveTest, SliderDragSendsModificationsThenInvokesOnRelease)
{
    Start({});
    // The thumb of "Volume" starts at 30 of 0 .. 100; the bar runs 6 pixels
    // in from each side of the slider.
    YRect slider = FrameOf("slider");
    float barLeft = 6, barWidth = slider.Width() - 12;
    float barY = yeb::look::LineHeight() + 2 + 6 + 3;
    YPoint thumb = At("slider", barLeft + barWidth * 0.3f, barY);
    ASSERT_EQ(fControl.MovePointer(thumb), Y_OK);
    ASSERT_EQ(fControl.SetButtons(thumb, 1), Y_OK);
    YPoint half = At("slider", barLeft + barWidth * 0.5f, barY + 40);   // off the bar: still tracked
    ASSERT_EQ(fControl.MovePointer(half), Y_OK);
    ASSERT_TRUE(Logged("slider SMOD value=50"));
    YPoint end = At("slider", slider.Width() + 200, barY);
    ASSERT_EQ(fControl.MovePointer(end), Y_OK);
    ASSERT_TRUE(Logged("slider SMOD value=100"));
    EXPECT_EQ(Count("slider SLID value=100"), 0);   // not before the release
    ASSERT_EQ(fControl.SetButtons(end, 0), Y_OK);
    ASSERT_TRUE(Logged("slider SLID value=100"));
}

struct AlertCase {
    const char* kind;
    const char* how;
    const char* expected;
};

class GalleryAlertTest : public GalleryDriveTest, public testing::WithParamInterface<AlertCase> {};

TEST_P(GalleryAlertTest, AnsweredWithTheRightIndex)
{
    const AlertCase& c = GetParam();
    Start({"--alert", c.kind}, "");
    ASSERT_TRUE(Logged("alert shown"));
    std::string how = c.how;
    if (how == "enter") {
        ASSERT_EQ(fControl.PressKey(Y_ENTER_KEY), Y_OK);
    } else if (how == "escape") {
        ASSERT_EQ(fControl.PressKey(Y_ESCAPE_KEY), Y_OK);
    } else {
        // "click N": the alert's buttons in order from the left.
        int32 index = how.back() - '0';
        ASSERT_EQ(fControl.Click(Centre("_b_", index)), Y_OK);
    }
    EXPECT_TRUE(Logged(c.expected));
}

// A window behind its alert cannot be closed, as a click on its close
// button only brings the alert forward: displayctl says so at once and
// names the alert, and the window stays.
TEST_F(GalleryDriveTest, AWindowWaitingForItsAlertIsNotClosed)
{
    Start({"--alert", "info"}, "");
    ASSERT_TRUE(Logged("alert shown"));
    WindowInfo gallery;
    ASSERT_EQ(fControl.WaitForWindow("Gallery", kWait, &gallery), Y_OK);
    int32 modal = -1;
    EXPECT_EQ(fControl.Close(gallery, &modal, true), Y_BUSY);
    EXPECT_EQ(modal, fWindow.id);
    modal = -1;
    EXPECT_EQ(fControl.Activate(gallery, &modal, true), Y_BUSY);
    EXPECT_EQ(modal, fWindow.id);

    verdan_test::CommandRun run = verdan_test::run_shell(verdan_test::bin_path("displayctl") + " close Gallery");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("displayctl: the window \"Gallery\" waits for its modal window (untitled), which "
                              "takes the click: close that one first"),
        std::string::npos)
        << run.output;
    // Both are still there, the alert with the focus.
    std::vector<WindowInfo> windows;
    ASSERT_EQ(fControl.ListWindows(&windows), Y_OK);
    bool galleryShown = false, alertActive = false;
    for (const WindowInfo& window : windows) {
        galleryShown = galleryShown || (window.id == gallery.id && !window.hidden);
        alertActive = alertActive || (window.id == fWindow.id && window.active);
    }
    EXPECT_TRUE(galleryShown);
    EXPECT_TRUE(alertActive);
}

INSTANTIATE_TEST_SUITE_P(Answers, GalleryAlertTest,
    testing::Values(AlertCase{"warning", "enter", "alert which=2"}, AlertCase{"warning", "escape", "alert which=0"},
        AlertCase{"warning", "click 1", "alert which=1"}, AlertCase{"stop", "click 0", "alert which=0"},
        AlertCase{"info", "enter", "alert which=0"}));

}   // namespace
