// A text view and a text control in another team, driven through the
// headless display server as a person would: typing, selecting by drag and
// by double and triple click, cut, copy, paste and undo with the command
// keys (in turn with the keys after them, however late the window handles
// them), and the control's messages on Enter and on leaving it.

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "TextView.h"

#include <ground/Kernel.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <string>

using yeb::display::DisplayControl;
using yeb::display::WindowInfo;

namespace {

// Raw keys of the built-in key map.
enum : uint32 {
    kKeyA = 0x3c,
    kKeyZ = 0x4c,
    kKeyX = 0x4d,
    kKeyC = 0x4e,
    kKeyV = 0x4f,
    kKeyTab = 0x26,
    kKeyEnter = 0x47,
    kKeyBackspace = 0x1e,
};

const YPoint kWindow(50, 50);
const YRect kTextFrame(10, 10, 389, 109);
const YRect kTextRect(2, 2, 377, 97);
const YPoint kField(10 + 200, 130 + 10);

class TextViewDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        fLog = verdan_test::root_path() + "/text_view_app.log";
        fApp = verdan_test::start_team(verdan_test::bin_path("text_view_app"), {fLog});
        ASSERT_GE(fApp, 0) << "text_view_app did not start";
        WindowInfo window;
        ASSERT_EQ(fControl.WaitForWindow("Text Views", 20000000, &window), Y_OK);
        ASSERT_TRUE(Logged("Shown"));
    }
    void TearDown() override
    {
        if (fApp >= 0)
            verdan_test::stop_team(fApp);
    }

    // Where offset `offset` of `text` is on the screen, found by laying the
    // same text out in a view like the program's.
    YPoint ScreenPointOf(const char* text, int32 offset)
    {
        YTextView replica(kTextFrame, "replica", kTextRect, Y_FOLLOW_NONE, Y_WILL_DRAW);
        replica.SetText(text);
        float height = 0;
        YPoint point = replica.PointAt(offset, &height);
        return YPoint(kWindow.x + kTextFrame.left + point.x + 1,
            kWindow.y + kTextFrame.top + point.y + height / 2);
    }

    // Waits for the line to be logged after the line found last, so that a
    // state the program was in before does not count again.
    bool Logged(const std::string& line)
    {
        return verdan_test::wait_until(
            [&] {
                std::string log = "\n" + verdan_test::read_file(fLog);
                size_t at = log.find("\n" + line + "\n", fSeen);
                if (at == std::string::npos)
                    return false;
                fSeen = at + line.size() + 1;
                return true;
            },
            20000000);
    }

    verdan_test::Services fServices;
    DisplayControl fControl;
    std::string fLog;
    team_id fApp = -1;
    size_t fSeen = 0;
};

TEST_F(TextViewDisplayTest, TypingSelectingAndEditingInTheTextView)
{
    ASSERT_EQ(fControl.Click(YPoint(kWindow.x + 200, kWindow.y + 60)), Y_OK);
    ASSERT_TRUE(Logged("text=[] sel=0,0"));
    ASSERT_EQ(fControl.Type("Hello world"), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world] sel=11,11"));

    // A double click selects the word, Command-X cuts it.
    ASSERT_EQ(fControl.Click(ScreenPointOf("Hello world", 8), 1, 2), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world] sel=6,11"));
    ASSERT_EQ(fControl.PressKey(kKeyX, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello ] sel=6,6"));
    // Pasted twice, the second paste undone and done again.
    ASSERT_EQ(fControl.PressKey(kKeyV, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world] sel=11,11"));
    ASSERT_EQ(fControl.PressKey(kKeyV, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello worldworld] sel=16,16"));
    ASSERT_EQ(fControl.PressKey(kKeyZ, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world] sel=11,11"));
    ASSERT_EQ(fControl.PressKey(kKeyZ, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello worldworld] sel=11,16"));
    ASSERT_EQ(fControl.PressKey(kKeyBackspace), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world] sel=11,11"));

    // Typing after a line break, then a triple click selects that line.
    ASSERT_EQ(fControl.PressKey(kKeyEnter), Y_OK);
    ASSERT_EQ(fControl.Type("again"), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world\\nagain] sel=17,17"));
    ASSERT_EQ(fControl.Click(ScreenPointOf("Hello world\nagain", 2), 1, 3), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world\\nagain] sel=0,12"));

    // Dragging from the second line's start to its fourth character.
    YPoint from = ScreenPointOf("Hello world\nagain", 12);
    YPoint to = ScreenPointOf("Hello world\nagain", 15);
    ASSERT_EQ(fControl.MovePointer(from), Y_OK);
    ASSERT_EQ(fControl.SetButtons(from, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(fControl.MovePointer(to), Y_OK);
    ASSERT_EQ(fControl.SetButtons(to, 0), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world\\nagain] sel=12,15"));
    // Typing replaces the selection; one undo brings it back.
    ASSERT_EQ(fControl.Type("X"), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world\\nXin] sel=13,13"));
    ASSERT_EQ(fControl.PressKey(kKeyZ, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world\\nagain] sel=12,15"));
    ASSERT_EQ(fControl.PressKey(kKeyA, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world\\nagain] sel=0,17"));
}

TEST_F(TextViewDisplayTest, TheTextControlTakesPasteTypingUndoAndInvokes)
{
    // Copy "Hello" from the text view into the field.
    ASSERT_EQ(fControl.Click(YPoint(kWindow.x + 200, kWindow.y + 60)), Y_OK);
    ASSERT_EQ(fControl.Type("Hello world"), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world] sel=11,11"));
    ASSERT_EQ(fControl.Click(ScreenPointOf("Hello world", 2), 1, 2), Y_OK);
    ASSERT_TRUE(Logged("text=[Hello world] sel=0,5"));
    ASSERT_EQ(fControl.PressKey(kKeyC, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(kWindow.x + kField.x, kWindow.y + kField.y)), Y_OK);
    ASSERT_EQ(fControl.PressKey(kKeyV, Y_COMMAND_KEY), Y_OK);
    // The field's state is logged as the paste is handled, the posted
    // modification message after it.
    ASSERT_TRUE(Logged("field=[Hello]"));
    ASSERT_TRUE(Logged("modified=[Hello]"));

    // Enter invokes it.
    ASSERT_EQ(fControl.PressKey(kKeyEnter), Y_OK);
    ASSERT_TRUE(Logged("invoked=[Hello]"));
    // Enter selected the text: typing replaces it; undo restores it.
    ASSERT_EQ(fControl.Type("Bye"), Y_OK);
    ASSERT_TRUE(Logged("field=[Bye]"));
    ASSERT_EQ(fControl.PressKey(kKeyBackspace), Y_OK);
    ASSERT_TRUE(Logged("field=[By]"));
    ASSERT_EQ(fControl.PressKey(kKeyZ, Y_COMMAND_KEY), Y_OK);
    ASSERT_TRUE(Logged("field=[Hello]"));
    ASSERT_EQ(fControl.Type("!"), Y_OK);
    ASSERT_TRUE(Logged("field=[!]"));
    // Tab leaves the changed field: it is invoked again, and the focus is
    // in the text view (which then types the next tab).
    ASSERT_EQ(fControl.PressKey(kKeyTab), Y_OK);
    ASSERT_TRUE(Logged("invoked=[!]"));
    ASSERT_EQ(fControl.PressKey(kKeyTab), Y_OK);
    ASSERT_TRUE(Logged("text=[\t world] sel=1,1"));
}

// On a busy machine the keys after a command key already wait in the
// window's port when the command key is handled: Select All is carried out
// in turn, before them, so the typing replaces the text (posted behind them,
// it selected the typing after it had gone in beside the old text). The
// program stopped while the keys are sent stands for the busy machine.
TEST_F(TextViewDisplayTest, CommandKeysComeInTurnWithTheKeysWaitingAfterThem)
{
    ASSERT_EQ(fControl.Click(YPoint(kWindow.x + kField.x, kWindow.y + kField.y)), Y_OK);
    ASSERT_EQ(fControl.Type("old"), Y_OK);
    ASSERT_TRUE(Logged("field=[old]"));
    WindowInfo window;
    ASSERT_EQ(fControl.WaitForWindow("Text Views", 20000000, &window), Y_OK);
    ASSERT_EQ(fControl.Sync(window), Y_OK);
    ASSERT_EQ(send_signal(fApp, Y_SIGSTOP), Y_OK);
    status_t selected = fControl.PressKey(kKeyA, Y_COMMAND_KEY);
    status_t typed = fControl.Type("new");
    ASSERT_EQ(send_signal(fApp, Y_SIGCONT), Y_OK);
    ASSERT_EQ(selected, Y_OK);
    ASSERT_EQ(typed, Y_OK);
    ASSERT_EQ(fControl.Sync(window, 20000000), Y_OK);
    const std::string log = verdan_test::read_file(fLog);
    const size_t last = log.rfind("field=[");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(log.substr(last, log.find('\n', last) - last), "field=[new]");
}

}   // namespace
