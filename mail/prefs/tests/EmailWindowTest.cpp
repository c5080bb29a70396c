// E-mail preferences across processes, driven with the display controls:
// the saved values shown, Save and Revert following edits (and edits
// undone), the schedule menus' enabling, the password shown as bullets
// and kept as typed, pasted, cut or dropped, Save reaching the mail
// section, and the question at quit.

#include "EmailSettings.h"

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "YClipboard.h"
#include "YMessage.h"

#include "sockit/NetSettings.h"

#include <testing/LabelFits.h>
#include <testing/TestRoot.h>

#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace verdan_test;
using namespace yeb::display;

namespace {

// Thirty seconds, as bigtime_t counts microseconds. It is an upper limit for the polling helpers,
// which return as soon as their condition holds.
constexpr bigtime_t kWait = 30000000;
enum : uint32 { kBackspaceKey = 0x1e, kRightKey = 0x63 };

// Each test drives a real E-mail process through the display's control connection. The display and
// registrar services are shared by the suite, while the settings file and the process are new for
// every test.
class EmailWindowTest : public testing::Test {
protected:
    // The display must be up before the registrar and before any window; both serve all the tests,
    // so they are started once.
    static void SetUpTestSuite()
    {
        sServices = new Services;
        ASSERT_EQ(sServices->StartDisplay("640x480"), Y_OK);
        ASSERT_EQ(sServices->StartRegistrar(), Y_OK);
    }
    static void TearDownTestSuite()
    {
        delete sServices;
        sServices = nullptr;
    }
    void SetUp() override
    {
        // Drops what an earlier test saved, MAIL_ENABLED included, so autolaunch starts off. The
        // account below is then the whole starting state.
        remove(_netconfig_path());
        mail_pop_account account = {};
        strcpy(account.pop_name, "ann");
        strcpy(account.pop_password, "secret");
        strcpy(account.pop_host, "pop.example.org");
        // "Everyday" is chosen so that the interval and the hours start enabled. The times are
        // noon and 17:00, and noon makes the first half-day field read "Noon".
        account.days = 2;
        account.interval = 300;
        account.begin_time = 43200;
        account.end_time = 61200;
        ASSERT_EQ(set_pop_account(&account, 0, true), Y_OK);
        ASSERT_EQ(set_smtp_host("smtp.example.org", true), Y_OK);
        // Started only after the settings are stored, because the view loads them once, in its
        // constructor.
        fTeam = start_team(bin_path("E-mail"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("E-mail", kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
    }
    void TearDown() override
    {
        // A test that has seen the process end sets fTeam to -1, so there is nothing left to stop.
        if (fTeam >= 0)
            stop_team(fTeam);
    }
    // Asks the display afresh on each call, which is what lets the waiting helpers see a change.
    std::vector<ViewInfo> Views(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, 4000);
        return views;
    }
    // Takes the state as it is now, without waiting. An unknown name records a failure and gives
    // an empty ViewInfo, so the test runs on.
    ViewInfo View(const std::string& name)
    {
        for (const ViewInfo& view : Views(fWindow))
            if (view.name == name)
                return view;
        ADD_FAILURE() << "no view " << name;
        return ViewInfo();
    }
    // Waits until a menu field's face (the item of its bar) shows a label.
    bool WaitShown(const std::string& field, const std::string& label)
    {
        return wait_until([&] {
            std::vector<ViewInfo> views = Views(fWindow);
            // The menu bar is looked for right after its field in the list. The loop stops one
            // short of the end so that i + 1 stays valid.
            for (size_t i = 0; i + 1 < views.size(); i++)
                if (views[i].name == field && !views[i + 1].items.empty())
                    return views[i + 1].items[0].label == label;
            return false;
        }, kWait);
    }
    // The first view of that name decides. If there is none yet, the poll simply goes on until the
    // time runs out.
    bool WaitView(const std::string& name, const std::function<bool(const ViewInfo&)>& holds)
    {
        return wait_until([&] {
            for (const ViewInfo& view : Views(fWindow))
                if (view.name == name)
                    return holds(view);
            return false;
        }, kWait);
    }
    bool WaitEnabled(const std::string& name, bool enabled)
    {
        // The flag is the opposite of the argument: waiting for enabled means waiting until
        // disabled is false.
        return WaitView(name, [&](const ViewInfo& v) { return v.disabled != enabled; });
    }
    void ClickAt(const WindowInfo& window, YRect frame)
    {
        // View frames are relative to their window, so the window's corner is added to get the
        // point on the screen.
        YPoint center((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        ASSERT_EQ(fControl.Click(window.frame.LeftTop() + center), Y_OK);
    }
    // Clicks the "_input_" view listed right after the control, not the control itself, whose
    // frame also takes in the label.
    void ClickInput(const std::string& field)
    {
        std::vector<ViewInfo> views = Views(fWindow);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == field && views[i + 1].name == "_input_") {
                ClickAt(fWindow, views[i + 1].frame);
                return;
            }
        ADD_FAILURE() << "no field " << field;
    }
    void Answer(const char* text, const char* button)
    {
        WindowInfo alert;
        // The alerts have an empty title, so one is recognised by the text in one of its views.
        // Waiting is needed because it opens in the other process some time after the click.
        ASSERT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows) {
                if (w.hidden || w.title != "")
                    continue;
                for (const ViewInfo& view : Views(w))
                    if (view.text == text) {
                        alert = w;
                        return true;
                    }
            }
            return false;
        }, kWait)) << text;
        for (const ViewInfo& view : Views(alert))
            if (view.label == button && view.className == "YButton") {
                ClickAt(alert, view.frame);
                return;
            }
        ADD_FAILURE() << "no button " << button;
    }
    // Opens the menu by clicking the bar after the field, then waits for a window with the name
    // given to YPopUpMenu, such as "days", which differs from the field's label.
    void Pick(const std::string& field, const char* menu, const std::string& item)
    {
        std::vector<ViewInfo> views = Views(fWindow);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == field)
                ClickAt(fWindow, views[i + 1].frame);
        WindowInfo popUp;
        ASSERT_EQ(fControl.WaitForWindow(menu, kWait, &popUp), Y_OK) << menu;
        for (const ViewInfo& view : Views(popUp))
            for (const MenuItemInfo& entry : view.items)
                if (entry.label == item) {
                    // The item's frame is relative to the pop-up's window, not to the preferences
                    // window.
                    ClickAt(popUp, entry.frame);
                    return;
                }
        ADD_FAILURE() << "no item " << item << " in " << menu;
    }

    static Services* sServices;
    DisplayControl fControl;
    team_id fTeam = -1;
    WindowInfo fWindow;
};

Services* EmailWindowTest::sServices = nullptr;

}   // namespace

// Goes through one edit undone by hand, one undone by Revert, and one saved. They share a process,
// so each step depends on the one before leaving the buttons disabled.
TEST_F(EmailWindowTest, EditsFollowSaveAndRevert)
{
    EXPECT_EQ(View("POP user name").text, "ann");
    EXPECT_EQ(View("POP host").text, "pop.example.org");
    EXPECT_EQ(View("SMTP host").text, "smtp.example.org");
    // The password shows as bullets only.
    EXPECT_EQ(View("POP password").text, "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
    EXPECT_TRUE(View("Save").disabled);
    EXPECT_TRUE(View("Revert").disabled);

    // An edit enables Save and Revert; editing it back disables them.
    ClickInput("POP host");
    // The click puts the caret somewhere in the text. Twenty steps are more than the 15 characters
    // of "pop.example.org", so the "x" lands at the end and Backspace can remove exactly that.
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(fControl.PressKey(kRightKey), Y_OK);
    ASSERT_EQ(fControl.Type("x"), Y_OK);
    EXPECT_TRUE(WaitEnabled("Save", true));
    EXPECT_TRUE(WaitEnabled("Revert", true));
    ASSERT_EQ(fControl.PressKey(kBackspaceKey), Y_OK);
    EXPECT_TRUE(WaitEnabled("Save", false));

    // A new password replaces the stored one key by key, shown as bullets.
    ClickInput("POP password");
    ASSERT_EQ(fControl.Type("new"), Y_OK);
    EXPECT_TRUE(WaitView("POP password", [](const ViewInfo& v) { return v.text == "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2"; }));
    EXPECT_TRUE(WaitEnabled("Save", true));

    // Revert shows the saved values again.
    ClickAt(fWindow, View("Revert").frame);
    EXPECT_TRUE(WaitEnabled("Save", false));
    // Six bullets of three UTF-8 bytes each: the length of "secret" is back, not that of "new".
    EXPECT_EQ(View("POP password").text.size(), 18u);

    // Save reaches the mail section (Postwick does not run: it offers to
    // start it first).
    ClickInput("SMTP host");
    // Again more steps than the text has characters, here 16, so the host ends in "orgx".
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(fControl.PressKey(kRightKey), Y_OK);
    ASSERT_EQ(fControl.Type("x"), Y_OK);
    ClickAt(fWindow, View("Autolaunch Postwick").frame);
    EXPECT_TRUE(WaitEnabled("Save", true));
    ClickAt(fWindow, View("Save").frame);
    // ApplySettings waits for this answer before it stores anything, so the saved values can be
    // read only afterwards.
    Answer("The Postwick is not running.  Shall I start it?", "No");
    EXPECT_TRUE(WaitEnabled("Save", false));
    char host[64];
    ASSERT_EQ(get_smtp_host(host), Y_OK);
    EXPECT_STREQ(host, "smtp.example.orgx");
    char enabled[16];
    ASSERT_NE(_netconfig_find("mail", "MAIL_ENABLED", enabled, sizeof enabled), nullptr);
    // The box started unchecked, so one click gives 1, written as text.
    EXPECT_STREQ(enabled, "1");
    mail_pop_account account;
    ASSERT_EQ(get_pop_account(&account, 0), Y_OK);
    // "new" was reverted before the save, so the first password must come back, and as characters
    // rather than bullets.
    EXPECT_STREQ(account.pop_password, "secret");
}

// Tries the choices that differ in what they enable: "Never" turns off interval and hours,
// "Continuously" the hours only, and "Everyday" nothing.
TEST_F(EmailWindowTest, TheScheduleMenusFollowTheDays)
{
    EXPECT_FALSE(View("Every").disabled);
    EXPECT_FALSE(View("From").disabled);
    Pick("Check mail", "days", "Never");
    EXPECT_TRUE(WaitEnabled("Every", false));
    EXPECT_TRUE(WaitEnabled("From", false));
    EXPECT_TRUE(WaitEnabled("to half", false));
    Pick("Check mail", "days", "Continuously");
    EXPECT_TRUE(WaitEnabled("Every", true));
    EXPECT_TRUE(WaitEnabled("From", false));
    Pick("Check mail", "days", "Everyday");
    EXPECT_TRUE(WaitEnabled("From", true));
    // From noon, hour 3 is 15:00; AM then makes it 3:00.
    EXPECT_EQ(View("from half").text, "Noon");
    // The leading space belongs to the label, since hours are padded to two places.
    Pick("From", "from", " 3:00");
    // 43200 becomes 54000, which is no longer exactly noon, so the marked item changes from "Noon"
    // to "PM".
    EXPECT_TRUE(WaitView("from half", [](const ViewInfo& v) { return v.text == "PM"; }));
    Pick("from half", "from half", "AM");
    EXPECT_TRUE(WaitView("from half", [](const ViewInfo& v) { return v.text == "AM"; }));
    EXPECT_TRUE(WaitEnabled("Save", true));
    ClickAt(fWindow, View("Save").frame);
    Answer("The Postwick is not running.  Shall I start it?", "No");
    EXPECT_TRUE(WaitEnabled("Save", false));
    mail_pop_account account;
    ASSERT_EQ(get_pop_account(&account, 0), Y_OK);
    // 54000 less half a day is 10800. Days has gone from 2 through 0 and 3 back to 2, so the time
    // is the one schedule value that differs at this save.
    EXPECT_EQ(account.begin_time, 3 * 3600);
    EXPECT_EQ(account.days, 2);
    // Hour 12 of the morning is midnight: the field says so at once, and
    // "AM" again when another hour is chosen.
    Pick("From", "from", "12:00");
    // From 3:00, item 0 gives time 0. WaitShown looks at the label on the menu bar itself, which
    // has to follow although the marked item stays the same one.
    EXPECT_TRUE(WaitShown("from half", "Midnight"));
    // Measured again because the label has changed since SetUp checked it, and "Midnight" is
    // longer than "Noon".
    EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
    Pick("From", "from", " 4:00");
    // Item 4 in the first half is 14400, so the plain names return.
    EXPECT_TRUE(WaitShown("from half", "AM"));
}

TEST_F(EmailWindowTest, QuittingWithUnsavedEditsAsks)
{
    // SetUp stores no notification, so the value found at the start serves as the reference.
    mail_notification before;
    ASSERT_EQ(get_mail_notification(&before), Y_OK);
    ClickAt(fWindow, View("Beep when new mail arrives").frame);
    EXPECT_TRUE(WaitEnabled("Save", true));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    Answer("Save changes before quitting?", "Cancel");
    // After "Cancel" the window must still be there with its edit pending, or the second Close
    // would have nothing to ask about.
    EXPECT_TRUE(WaitEnabled("Save", true));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    Answer("Save changes before quitting?", "Quit");
    status_t exit = 0;
    // The window posts Y_QUIT_REQUESTED to the application when it agrees to close, so the whole
    // process ends and not just the window.
    EXPECT_EQ(wait_team(fTeam, kWait, &exit), Y_OK);
    // Keeps TearDown from stopping a process that has already ended.
    fTeam = -1;
    mail_notification notification;
    ASSERT_EQ(get_mail_notification(&notification), Y_OK);
    EXPECT_EQ(notification.beep, before.beep);
}

namespace {

// Gives the text the password field should display for so many characters. A bullet takes three
// bytes, so lengths in bytes would mislead.
std::string bullets(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; i++)
        text += "\xe2\x80\xa2";
    return text;
}

// Pressed together with Y_COMMAND_KEY below to select all, cut and paste.
enum : uint32 { kAKey = 0x3c, kXKey = 0x4d, kVKey = 0x4f };

}   // namespace

TEST_F(EmailWindowTest, APasswordIsKeptAsItIsTypedPastedAndCut)
{
    // Longer than a field of bullets of the record's size in bytes: every
    // key still goes where the caret is, and Backspace takes the last one.
    ClickInput("POP password");
    ASSERT_EQ(fControl.Type("abcdefghijkl"), Y_OK);
    // Twelve characters less the last leaves "abcdefghijk", 11 bullets.
    ASSERT_EQ(fControl.PressKey(kBackspaceKey), Y_OK);
    EXPECT_TRUE(WaitView("POP password", [](const ViewInfo& v) { return v.text == bullets(11); }));

    // Pasted text is typed in, shown as bullets only; line breaks stay out.
    ASSERT_TRUE(yeb_clipboard->Lock());
    yeb_clipboard->Clear();
    yeb_clipboard->Data()->AddData("text/plain", Y_MIME_TYPE, "x\nyz", 4);
    // Commit makes the new contents available to the E-mail process. Changes to the clipboard have
    // to be made between Lock and Unlock.
    ASSERT_EQ(yeb_clipboard->Commit(), Y_OK);
    yeb_clipboard->Unlock();
    ASSERT_EQ(fControl.PressKey(kVKey, Y_COMMAND_KEY), Y_OK);
    // The four bytes pasted are "x", a line break, "y" and "z"; without the break that adds three
    // to the 11.
    EXPECT_TRUE(WaitView("POP password", [](const ViewInfo& v) { return v.text == bullets(14); }));
    ClickAt(fWindow, View("Save").frame);
    Answer("The Postwick is not running.  Shall I start it?", "No");
    EXPECT_TRUE(WaitEnabled("Save", false));
    mail_pop_account account;
    ASSERT_EQ(get_pop_account(&account, 0), Y_OK);
    EXPECT_STREQ(account.pop_password, "abcdefghijkxyz");

    // The field holds as many characters as the record: the rest of a
    // paste, and keys past them, go nowhere.
    ClickInput("POP password");
    // The first key after a save starts a new password, so "1" replaces the earlier one instead of
    // following it.
    ASSERT_EQ(fControl.Type("1"), Y_OK);
    ASSERT_TRUE(yeb_clipboard->Lock());
    yeb_clipboard->Clear();
    const std::string many(40, 'p');
    yeb_clipboard->Data()->AddData("text/plain", Y_MIME_TYPE, many.data(), ssize_t(many.size()));
    ASSERT_EQ(yeb_clipboard->Commit(), Y_OK);
    yeb_clipboard->Unlock();
    ASSERT_EQ(fControl.PressKey(kVKey, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("q"), Y_OK);
    // One byte of the record is for the terminating null. Taking the limit from sizeof keeps the
    // test right if the record's size changes.
    const size_t most = sizeof account.pop_password - 1;
    EXPECT_TRUE(WaitView("POP password", [&](const ViewInfo& v) { return v.text == bullets(most); }));
    ClickAt(fWindow, View("Save").frame);
    Answer("The Postwick is not running.  Shall I start it?", "No");
    EXPECT_TRUE(WaitEnabled("Save", false));
    ASSERT_EQ(get_pop_account(&account, 0), Y_OK);
    // The "1" takes one place and the pasted letters fill the rest. The "q" typed into the full
    // field must not appear.
    EXPECT_EQ(std::string(account.pop_password), "1" + std::string(most - 1, 'p'));

    // Cut takes the characters with their bullets.
    ClickInput("POP password");
    ASSERT_EQ(fControl.Type("ab"), Y_OK);
    ASSERT_EQ(fControl.PressKey(kAKey, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(kXKey, Y_COMMAND_KEY), Y_OK);
    EXPECT_TRUE(WaitView("POP password", [](const ViewInfo& v) { return v.text.empty(); }));
    // Typing after the cut shows that the hidden characters went too: had "ab" stayed behind the
    // empty field, the saved password would not be just "cd".
    ASSERT_EQ(fControl.Type("cd"), Y_OK);
    EXPECT_TRUE(WaitView("POP password", [](const ViewInfo& v) { return v.text == bullets(2); }));
    ClickAt(fWindow, View("Save").frame);
    Answer("The Postwick is not running.  Shall I start it?", "No");
    EXPECT_TRUE(WaitEnabled("Save", false));
    ASSERT_EQ(get_pop_account(&account, 0), Y_OK);
    EXPECT_STREQ(account.pop_password, "cd");
}

// Backspace on the stored password clears it, and the empty password can
// be saved (Postwick then asks for it at each check).
TEST_F(EmailWindowTest, BackspaceClearsTheStoredPasswordForSaving)
{
    ClickInput("POP password");
    // One Backspace empties the field although "secret" has six characters: a stored password goes
    // as a whole, while a typed one loses its last character.
    ASSERT_EQ(fControl.PressKey(kBackspaceKey), Y_OK);
    EXPECT_TRUE(WaitView("POP password", [](const ViewInfo& v) { return v.text.empty(); }));
    // Asserted, as a click on a disabled Save would bring up no alert for Answer to find.
    ASSERT_TRUE(WaitEnabled("Save", true));
    ClickAt(fWindow, View("Save").frame);
    Answer("The Postwick is not running.  Shall I start it?", "No");
    EXPECT_TRUE(WaitEnabled("Save", false));
    mail_pop_account account;
    ASSERT_EQ(get_pop_account(&account, 0), Y_OK);
    EXPECT_STREQ(account.pop_password, "");
    // Checks that clearing the password left the rest of the account alone.
    EXPECT_STREQ(account.pop_name, "ann");
}

TEST_F(EmailWindowTest, TextDroppedOnThePasswordIsTypedIn)
{
    // A program that drags "dragged text" from its window on a press; the
    // drop shows bullets only and the text is the password.
    std::string log = root_path() + "/drag.log";
    team_id source = start_team(bin_path("display_drag_app"), {log, "Source", "500", "380", "rect"});
    ASSERT_GE(source, 0);
    ASSERT_EQ(fControl.WaitForWindow("Source", kWait, nullptr), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(550, 420)), Y_OK);   // the source to the front
    ASSERT_EQ(fControl.SetButtons(YPoint(550, 420), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    // The drag begins in the other process, so the pointer must not move on until the display
    // reports it.
    ASSERT_TRUE(wait_until([&] {
        YPoint where;
        uint32 buttons = 0;
        bool dragging = false;
        return fControl.GetPointer(&where, &buttons, &dragging) == Y_OK && dragging;
    }, kWait));
    YRect field;
    std::vector<ViewInfo> views = Views(fWindow);
    // Shifted by the window's corner, because the pointer calls below take screen coordinates.
    for (size_t i = 0; i + 1 < views.size(); i++)
        if (views[i].name == "POP password")
            field = views[i + 1].frame.OffsetByCopy(fWindow.frame.left, fWindow.frame.top);
    ASSERT_TRUE(field.IsValid());
    // Just inside the right edge and halfway down, so the release falls within the input view.
    YPoint drop(field.right - 2, (field.top + field.bottom) / 2);
    // The button stays down through a stop on the way and the arrival at the field; letting go
    // there is what makes the drop.
    ASSERT_EQ(fControl.SetButtons(YPoint(450, 200), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(fControl.SetButtons(drop, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(fControl.SetButtons(drop, 0), Y_OK);
    // On the stored password, it starts a new one.
    EXPECT_TRUE(WaitView("POP password", [](const ViewInfo& v) { return v.text == bullets(12); }));
    stop_team(source);
    ClickAt(fWindow, View("Account Info").frame);   // the window to the front
    ClickAt(fWindow, View("Save").frame);
    Answer("The Postwick is not running.  Shall I start it?", "No");
    EXPECT_TRUE(WaitEnabled("Save", false));
    mail_pop_account account;
    ASSERT_EQ(get_pop_account(&account, 0), Y_OK);
    EXPECT_STREQ(account.pop_password, "dragged text");
}
