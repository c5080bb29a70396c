// The ppp add-on's windows as a person uses them, across processes and
// driven by the display controls only: the interface editor inside the
// Network preferences, saved to the settings file and read back; the login
// window and the status window inside the net server, against a real pppd
// (in user-mode Linux) behind the fake modem. Goldens at 8 and 32 bits.

#include "FakeModem.h"
#include "PppdPeer.h"

#include "DisplayControl.h"

#include "sockit/NetSettings.h"

#include "AppDefs.h"
#include "InterfaceDefs.h"
#include "YClipboard.h"
#include "YMessage.h"
#include "YMessenger.h"
#include "ground/FindDirectory.h"

#include <testing/Alerts.h>
#include <testing/Goldens.h>
#include <testing/NetNamespace.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

using namespace verdan_test;
using namespace yeb::display;

namespace {

// The one limit for nearly all waits here. It bounds a failing test; a condition that holds sooner
// ends its wait sooner.
constexpr bigtime_t kWait = 60000000;
enum : uint32 {
    kEscapeKey = 0x01,
    kTabKey = 0x26,
    kEnterKey = 0x47,
};

std::string FileValue(const char* section, const char* key)
{
    char buffer[1024];
    const char* value = _netconfig_find(section, key, buffer, sizeof buffer);
    return value != nullptr ? value : "<none>";
}

// Replaces the whole file, so a test calls it before it starts the program that reads the
// settings.
void WriteSettings(const std::string& text)
{
    std::ofstream(_netconfig_path(), std::ios::trunc) << text;
}

// Returns void because ASSERT_EQ needs that. A failed assertion leaves this function but not its
// caller, which goes on with the file unwritten.
void WriteEtcFile(const char* name, const std::string& text)
{
    std::string etc;
    ASSERT_EQ(find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, true), Y_OK);
    std::ofstream(etc + "/" + name) << text;
}

// What every test here does with the windows.
class PppWindows : public testing::Test {
protected:
    // Uses EXPECT because a function that returns a value cannot hold an ASSERT. On a timeout the
    // caller gets an empty WindowInfo, and the steps after it fail as well.
    WindowInfo Wait(const char* title)
    {
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow(title, kWait, &window), Y_OK) << title;
        fControl.Sync(window);
        return window;
    }
    // The window of that title once it is shown again (or still).
    WindowInfo WaitShown(const char* title)
    {
        WindowInfo found;
        EXPECT_TRUE(title_shown(fControl, title, kWait, &found)) << title;
        return found;
    }
    bool Hidden(const char* title) { return title_hidden(fControl, title, kWait); }
    std::vector<ViewInfo> Views(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
        return views;
    }
    // A snapshot of the view as it is now; a state that follows from a click has to be polled for.
    // A missing view is recorded as a failure at once, even inside wait_until, so code that
    // expects a view to come or go calls find_view instead.
    ViewInfo View(const WindowInfo& window, const char* name)
    {
        ViewInfo view;
        EXPECT_TRUE(find_view(fControl, window, name, &view)) << "no view " << name << " in " << window.title;
        return view;
    }
    // Goes through find_view, so a view that does not exist yet counts as "not yet" and not as a
    // failure. The connection's address line, for one, appears only once the link is up.
    bool WaitText(const WindowInfo& window, const char* name, const std::string& text)
    {
        return wait_until([&] {
            ViewInfo view;
            return find_view(fControl, window, name, &view) && view.text == text;
        }, kWait);
    }
    // Whether any view of the window shows the text.
    bool Shows(const WindowInfo& window, const std::string& text)
    {
        // Matches part of a text or label, so a search for "sesame" also finds a password shown
        // with other characters around it.
        for (const ViewInfo& v : Views(window))
            if (v.text.find(text) != std::string::npos || v.label.find(text) != std::string::npos)
                return true;
        return false;
    }
    bool WaitActive(const WindowInfo& window) { return window_active(fControl, window, kWait); }
    // The point is relative to the window. The window's own position comes from the WindowInfo
    // passed in, so it must be current if the window can have moved.
    void ClickAt(const WindowInfo& window, YPoint point)
    {
        ASSERT_EQ(fControl.Click(window.frame.LeftTop() + point), Y_OK);
    }
    // Brings the window to the front and clicks the view's middle.
    void Click(const WindowInfo& window, const char* name)
    {
        ViewInfo view = View(window, name);
        // Checked first, so that a disabled control is reported by name here and not as a later
        // wait that runs out.
        ASSERT_FALSE(view.disabled) << name;
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        // Another window could still lie over the view until this one is active, and would then
        // take the click.
        ASSERT_TRUE(WaitActive(window)) << window.title;
        ClickAt(window, YPoint((view.frame.left + view.frame.right) / 2, (view.frame.top + view.frame.bottom) / 2));
    }
    // Replaces a text field's text by typing, as a person does.
    void Type(const WindowInfo& window, const char* field, const std::string& text)
    {
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_TRUE(WaitActive(window));
        ViewInfo view = View(window, field);
        // Six units in from the right edge at middle height, which is inside the text part and
        // away from a label on the left. The length of the present text is passed along so that
        // the old text can be replaced; a password field shows one asterisk per character, so its
        // length is right too.
        retype_text(fControl, window.frame.LeftTop() + YPoint(view.frame.right - 6, (view.frame.top + view.frame.bottom) / 2),
            view.text.size(), text);
    }
    // The label a menu field shows (its menu bar's item).
    std::string MenuLabel(const WindowInfo& window, const char* field)
    {
        // A missing field gives a text with its name, such as "<no menu Speed>", so a failed
        // comparison says which menu was not found.
        const std::string label = menu_field_label(fControl, window, field);
        return label.empty() ? "<no menu " + std::string(field) + ">" : label;
    }
    // Chooses an item of a menu field's "Pick one" pop-up by clicks.
    void Pick(const WindowInfo& window, const char* field, const std::string& item)
    {
        std::vector<ViewInfo> views = Views(window);
        // The list has a field's menu bar directly after the field, so entry i + 1 is the one to
        // click. The bound i + 1 < size keeps a field at the end of the list from reading past it.
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == field) {
                const YRect& bar = views[i + 1].frame;
                ClickAt(window, YPoint((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2));
                break;
            }
        // The pop-up goes by this title whichever field opened it. If no field matched above,
        // nothing was clicked and the failure shows up here.
        WindowInfo popUp = Wait("Pick one");
        for (const ViewInfo& view : Views(popUp))
            for (const MenuItemInfo& entry : view.items)
                if (entry.label == item) {
                    // Item frames are relative to the pop-up window, not to the editor, hence
                    // popUp as the base.
                    ClickAt(popUp, YPoint((entry.frame.left + entry.frame.right) / 2,
                                       (entry.frame.top + entry.frame.bottom) / 2));
                    // The choice takes effect in another process. Waiting for the label keeps the
                    // next step from acting on the old value.
                    EXPECT_TRUE(wait_until([&] { return MenuLabel(window, field) == item; }, kWait))
                        << field << " shows " << MenuLabel(window, field);
                    return;
                }
        // Reached only if no item had the label; a found item returns from inside the loop.
        ADD_FAILURE() << "no item " << item << " in " << field;
    }
    void Golden(const WindowInfo& window, const std::string& name)
    {
        goldens_at_32_and_8(fControl, window, name, "640x480", kWait);
    }

    void TearDown() override
    {
        // Negative means that no Network program was started, that starting it failed, or that the
        // test has already seen it end and reset the field.
        if (fTeam >= 0)
            stop_team(fTeam);
    }
    void WriteDescriptions()
    {
        // The menus show these names with a space for the underscore: "Generic_56k" is picked as
        // "Generic 56k" but saved as MODEM_TYPE = Generic_56k. In both files the doubled
        // backslashes of the source are single ones on disk, and the comment and blank lines are
        // there to be skipped.
        WriteEtcFile("modems.ppp", "# modem, init text\nGeneric_56k AT&F1\nHayes_Smartmodem ATZ\n");
        WriteEtcFile("servers.ppp", "Login \\e ogin: \\u assword: \\w PPP \\S\n# comment\n\nShell_Account \\T\n");
    }
    WindowInfo StartNetwork()
    {
        fTeam = start_team(bin_path("Network"));
        EXPECT_GE(fTeam, 0);
        return Wait("Network");
    }
    // A new PPP interface through the chooser: its editor.
    WindowInfo AddPppInterface(const WindowInfo& main)
    {
        Click(main, "Add Interface...");
        // The chooser has no title, so it is known by its content: a visible untitled window that
        // shows "PPP" and has an "Add" view. The poll ends right after the click, so Add is
        // clicked once.
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (!w.hidden && w.title.empty() && Shows(w, "PPP")) {
                    ViewInfo add;
                    if (find_view(fControl, w, "Add", &add)) {
                        ClickAt(w, YPoint((add.frame.left + add.frame.right) / 2, (add.frame.top + add.frame.bottom) / 2));
                        return true;
                    }
                }
            return false;
        }, kWait)) << "the chooser offers PPP";
        return Wait("Interface Editor");
    }
    // Fills the editor for a dial-up line through the fake modem's
    // description ("Generic 56k") and the login script ("Login").
    void FillDialUp(const WindowInfo& editor)
    {
        Click(editor, "Dialup");
        // The click on Dialup is handled in the other process. Typing before the field is enabled
        // would be lost.
        ASSERT_TRUE(wait_until([&] { return !View(editor, "Phone number").disabled; }, kWait));
        EXPECT_FALSE(View(editor, "Pulse").disabled);
        Type(editor, "Phone number", "5551234");
        // Pulse turns the saved dial command into ATDP, which the modem later sees in front of the
        // number.
        Click(editor, "Pulse");
        Pick(editor, "Modem", "Generic 56k");
        Pick(editor, "Server type", "Login");
        Pick(editor, "Speed", "115200");
        // The address is shown again as parsed when the field is left.
        Type(editor, "ipedit", "10.9.0.0x2");
        ASSERT_EQ(fControl.PressKey(kTabKey), Y_OK);
        EXPECT_TRUE(WaitText(editor, "ipedit", "10.9.0.2")) << View(editor, "ipedit").text;
        Type(editor, "User name", "verdan");
        Type(editor, "Password", "open sesame");
        Click(editor, "Display chat when connecting");
        Click(editor, "Log all bytes sent/received");
        // This is the last control clicked. Waiting for its value lets a caller go on to Set
        // without overtaking the clicks before it.
        ASSERT_TRUE(wait_until([&] { return View(editor, "Log all bytes sent/received").value == "1"; }, kWait));
    }
    // Saves without restarting networking.
    void Save(const WindowInfo& main)
    {
        Click(main, "Save");
        ASSERT_TRUE(answer_alert(fControl, "Saved. Restart networking?", "Don't Restart", kWait));
        // Save is disabled again when nothing is left to write. Callers read the settings file
        // right after this, so they depend on the wait.
        ASSERT_TRUE(wait_until([&] { return View(main, "Save").disabled; }, kWait));
    }

    // Declared before fServices and so destroyed after it: members are torn down in reverse order.
    DisplayControl fControl;
    Services fServices;
    // The Network program while this fixture has to stop it, otherwise -1.
    team_id fTeam = -1;
};

// The editor ------------------------------------------------------------------

class PppEditWindowTest : public PppWindows {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install_net_add_on("ppp"));
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        // Written before a test starts Network, whose editor offers these names in its Modem and
        // Server type menus.
        WriteDescriptions();
    }
};

TEST_F(PppEditWindowTest, FieldsAreSavedAndReadBack)
{
    // With INTERFACES empty the added section becomes interface0, the name that FileValue is asked
    // for below.
    WriteSettings("GLOBAL:\n\tHOSTNAME = box\n\tINTERFACES =\n");
    WindowInfo main = StartNetwork();
    // A new section opens with the defaults.
    WindowInfo editor = AddPppInterface(main);
    EXPECT_EQ(View(editor, "ipedit").text, "192.168.0.1");
    // The opening state fits together: a fixed address and a direct line, so the address can be
    // edited while the controls for dialing are disabled.
    EXPECT_FALSE(View(editor, "ipedit").disabled);
    EXPECT_EQ(View(editor, "Obtain from server").value, "0");
    EXPECT_EQ(View(editor, "Direct").value, "1");
    EXPECT_EQ(View(editor, "Dialup").value, "0");
    EXPECT_TRUE(View(editor, "Phone number").disabled);
    EXPECT_TRUE(View(editor, "Pulse").disabled);
    EXPECT_EQ(MenuLabel(editor, "Port"), "serial1");
    EXPECT_EQ(MenuLabel(editor, "Speed"), "19200");
    EXPECT_EQ(MenuLabel(editor, "Modem"), "Pick one") << "no modem line is the default one";
    EXPECT_EQ(MenuLabel(editor, "Server type"), "Pick one");
    Golden(editor, "ppp_editor");

    // Every control set as a person would.
    FillDialUp(editor);
    // Away from the default serial1, so the saved DEVICELINK shows that the choice was stored and
    // not the default.
    Pick(editor, "Port", "serial2");
    // "open sesame" has eleven characters, the space included, hence eleven asterisks.
    EXPECT_TRUE(WaitText(editor, "Password", "***********"));
    EXPECT_FALSE(Shows(editor, "sesame")) << "the password shows only as asterisks";
    Click(editor, "Set");
    EXPECT_TRUE(Hidden("Interface Editor"));
    // Set passes the values to the main window, which then has something to save. The file is
    // looked at only after Save.
    ASSERT_TRUE(wait_until([&] { return !View(main, "Save").disabled; }, kWait));
    Save(main);

    // What the controls turn into on disk: Pulse gives ATDP, the two check boxes give "1", and the
    // menu names regain their underscores. NETMASK was not typed by the test, yet it is written
    // along with the address.
    const struct {
        const char* key;
        const char* value;
    } saved[] = {
        {"DEVICECONFIG", "ppp"}, {"DEVICELINK", "/dev/ports/serial2"}, {"DEVICETYPE", "PPP"},
        {"IPADDRESS", "10.9.0.2"}, {"NETMASK", "255.255.255.0"}, {"MODEM_TYPE", "Generic_56k"},
        {"SERVER_TYPE", "Login"}, {"SERVER_PASSWORD", "open sesame"}, {"SERVER_USERNAME", "verdan"},
        {"PHONE_NUMBER", "5551234"}, {"DIAL_COMMAND", "ATDP"}, {"CHAT_DEBUG", "1"}, {"PPP_DEBUG", "1"},
        {"DEVICESPEED", "115200"},
    };
    for (const auto& s : saved) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(FileValue("interface0", s.key), s.value);
    }

    // Opened again, the editor shows what was saved.
    Click(main, "Modify...");
    // The earlier editor is gone, so its WindowInfo must be replaced before any view is read.
    editor = Wait("Interface Editor");
    EXPECT_EQ(View(editor, "ipedit").text, "10.9.0.2");
    EXPECT_EQ(View(editor, "Dialup").value, "1");
    EXPECT_EQ(View(editor, "Phone number").text, "5551234");
    EXPECT_EQ(View(editor, "Pulse").value, "1");
    EXPECT_EQ(MenuLabel(editor, "Modem"), "Generic 56k");
    EXPECT_EQ(MenuLabel(editor, "Server type"), "Login");
    EXPECT_EQ(MenuLabel(editor, "Speed"), "115200");
    EXPECT_EQ(MenuLabel(editor, "Port"), "serial2");
    EXPECT_EQ(View(editor, "User name").text, "verdan");
    EXPECT_EQ(View(editor, "Password").text, "***********");
    EXPECT_EQ(View(editor, "Display chat when connecting").value, "1");

    // Obtaining the address from the server, with a direct line.
    Click(editor, "Obtain from server");
    ASSERT_TRUE(wait_until([&] { return View(editor, "ipedit").disabled; }, kWait));
    Click(editor, "Direct");
    // Once the phone number is disabled the click on Direct has been handled, so the modem menu
    // can be checked without a wait of its own.
    ASSERT_TRUE(wait_until([&] { return View(editor, "Phone number").disabled; }, kWait));
    EXPECT_TRUE(View(editor, "Modem").disabled);
    // A key goes to the active window, not to a named one; pressed too early, Enter could land
    // elsewhere.
    ASSERT_TRUE(WaitActive(editor));
    ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);   // Set is the default button
    EXPECT_TRUE(Hidden("Interface Editor"));
    ASSERT_TRUE(wait_until([&] { return !View(main, "Save").disabled; }, kWait));
    Save(main);
    EXPECT_EQ(FileValue("interface0", "IPADDRESS"), "0.0.0.0");
    EXPECT_EQ(FileValue("interface0", "PHONE_NUMBER"), "");
    EXPECT_EQ(FileValue("interface0", "SERVER_PASSWORD"), "open sesame") << "kept as it was";

    // Escape writes nothing.
    Click(main, "Modify...");
    editor = Wait("Interface Editor");
    EXPECT_TRUE(View(editor, "ipedit").disabled);
    Type(editor, "User name", "someone");
    ASSERT_EQ(fControl.PressKey(kEscapeKey), Y_OK);
    EXPECT_TRUE(Hidden("Interface Editor"));
    // Needs no wait: the editor has closed by now, and Save has been disabled since the last
    // saving. A changed name passed on by Escape would have enabled it.
    EXPECT_TRUE(View(main, "Save").disabled);
    EXPECT_EQ(FileValue("interface0", "SERVER_USERNAME"), "verdan");
}

TEST_F(PppEditWindowTest, APastedPasswordShowsAsterisksAndShortcutsTypeNothing)
{
    WriteSettings("GLOBAL:\n\tHOSTNAME = box\n\tINTERFACES =\n");
    WindowInfo main = StartNetwork();
    WindowInfo editor = AddPppInterface(main);
    Type(editor, "User name", "verdan");
    // Typed last, so the focus stays in the password field and the shortcuts below go there.
    Type(editor, "Password", "open");
    // The clipboard is changed under its lock, and the new data reaches other programs with
    // Commit, so Commit has to come before Unlock.
    ASSERT_TRUE(yeb_clipboard->Lock());
    yeb_clipboard->Clear();
    // Eight octets: the space, the six letters and the newline, without the terminating zero. The
    // newline is there to show that it does not end up in the password.
    yeb_clipboard->Data()->AddData("text/plain", Y_MIME_TYPE, " sesame\n", 8);
    ASSERT_EQ(yeb_clipboard->Commit(), Y_OK);
    yeb_clipboard->Unlock();
    enum : uint32 { kAKey = 0x3c, kCKey = 0x4e, kVKey = 0x4f };
    // Copy and Select All type nothing; Paste types the clipboard's line.
    ASSERT_EQ(fControl.PressKey(kCKey, Y_COMMAND_KEY), Y_OK);
    // Copy was pressed before this, so if it had put anything on the clipboard, the wrong text
    // would be pasted here.
    ASSERT_EQ(fControl.PressKey(kVKey, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(kAKey, Y_COMMAND_KEY), Y_OK);
    // Four typed characters and the seven of " sesame" make eleven. A letter typed by a shortcut,
    // or the newline kept, would make it twelve or more.
    EXPECT_TRUE(WaitText(editor, "Password", "***********")) << View(editor, "Password").text;
    EXPECT_FALSE(Shows(editor, "sesame")) << "the password shows only as asterisks";
    Click(editor, "Set");
    EXPECT_TRUE(Hidden("Interface Editor"));
    ASSERT_TRUE(wait_until([&] { return !View(main, "Save").disabled; }, kWait));
    Save(main);
    // The asterisks prove only the length; the saved value proves the characters.
    EXPECT_EQ(FileValue("interface0", "SERVER_PASSWORD"), "open sesame");
}

// The net server's windows ---------------------------------------------------------

const char kDirectSection[] = "GLOBAL:\n\tHOSTNAME = box\n"
                              "interface0:\n\tDEVICECONFIG = ppp\n\tDEVICELINK = /dev/ports/serial1\n"
                              "\tDEVICESPEED = 115200\n\tIPADDRESS = 0.0.0.0\n";

// The net server with the ppp add-on in a network namespace of the test,
// beside the headless display its windows show on.
class PppServerWindows : public PppWindows {
protected:
    // The net server is not started here, because each test must first write the settings that it
    // reads. Missing tools or rights fail the test instead of skipping it.
    void SetUp() override
    {
        std::string missing = PppdPeer::Missing();
        ASSERT_TRUE(missing.empty()) << missing;
        ASSERT_TRUE(fNamespace.Ok()) << "cannot make a network namespace (needs root and iproute2)";
        ASSERT_TRUE(install_net_add_on("ppp"));
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
    }
    // Only the test's own datagrams bring the link up: the namespace's
    // links make no IPv6 chatter of their own.
    void StartNetServer()
    {
        // "all" covers the interfaces that exist and "default" those made later, such as the PPP
        // link, so both are set before the server starts.
        ASSERT_EQ(fNamespace.Run("sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1"),
            0);
        ASSERT_EQ(fServices.StartNetServer(fNamespace.Name()), Y_OK);
    }
    bool LinkUp()
    {
        return wait_until([&] { return fNamespace.Run("ip addr show yppp0 2>/dev/null | grep -q 10.9.0.2") == 0; },
            kWait);
    }
    // The login window once it shows `text`.
    WindowInfo Login(const std::string& text)
    {
        WindowInfo login;
        // The first request and the one after a refusal share a title, so the text decides which
        // is meant: "Please login:" or "Login incorrect. Try again:". Without it the old window
        // could be taken for the new one.
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == "Authenticate yourself" && !w.hidden && Shows(w, text)) {
                    login = w;
                    return true;
                }
            return false;
        }, kWait)) << text;
        fControl.Sync(login);
        return login;
    }
    // Asks about this very window, unlike Hidden, which goes by title and could not tell two login
    // windows apart.
    bool Gone(const WindowInfo& window) { return window_hidden(fControl, window, kWait); }

    NetNamespace fNamespace;
};

class PppLoginWindowTest : public PppServerWindows {};

TEST_F(PppLoginWindowTest, TypedNameAndPasswordReachPap)
{
    WriteSettings(kDirectSection);
    StartNetServer();
    // The far end can be had only after the net server has opened serial1, so on a direct line the
    // server starts first and pppd is attached to it afterwards.
    std::string tty = far_end("serial1");
    ASSERT_FALSE(tty.empty()) << "the net server did not open the port";
    PppdPeer peer(root_path() + "/peer", tty, "verdan", "open sesame");
    WindowInfo login = Login("Please login:");
    // The direct section stores no name or password, so both fields start empty and nothing logs
    // in by itself.
    EXPECT_EQ(View(login, "Username").text, "");
    EXPECT_EQ(View(login, "Password").text, "");
    Golden(login, "ppp_login");
    Type(login, "Username", "verdan");
    Type(login, "Password", "open sesame");
    // Ensures that the last typed character has arrived before OK is clicked.
    EXPECT_TRUE(WaitText(login, "Password", "***********"));
    EXPECT_FALSE(Shows(login, "sesame")) << "the password shows only as asterisks";
    Click(login, "OK");
    EXPECT_TRUE(Gone(login));
    ASSERT_TRUE(peer.WaitForLog("PAP peer authentication succeeded for verdan", kWait))
        << "pppd:\n" << peer.Log() << "\nguest:\n" << peer.Console();
    // PAP success is only the first half; the address on the interface shows that IPCP finished
    // too.
    EXPECT_TRUE(LinkUp()) << peer.Log();
    EXPECT_EQ(FileValue("interface0", "SERVER_PASSWORD"), "<none>") << "a typed password is not stored";
}

TEST_F(PppLoginWindowTest, RefusedPasswordAsksAgainAndEscapeCancels)
{
    WriteSettings(kDirectSection);
    StartNetServer();
    std::string tty = far_end("serial1");
    ASSERT_FALSE(tty.empty());
    PppdPeer peer(root_path() + "/peer", tty, "verdan", "open sesame");
    WindowInfo login = Login("Please login:");
    Type(login, "Username", "verdan");
    Type(login, "Password", "wrong");
    // Five asterisks for "wrong". The wait keeps Enter from overtaking the typing, which would
    // send a shorter password.
    ASSERT_TRUE(WaitText(login, "Password", "*****"));
    // Enter in the password field logs in.
    ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);
    // The refusal has to be seen on pppd's side first, so the window found next is an answer to
    // it.
    ASSERT_TRUE(peer.WaitForLog("PAP peer authentication failed for verdan", kWait)) << peer.Log();
    WindowInfo again = Login("Login incorrect. Try again:");
    EXPECT_EQ(View(again, "Username").text, "verdan");
    EXPECT_FALSE(Shows(again, "Auto-login")) << "no countdown on a second attempt";
    ASSERT_TRUE(WaitActive(again));
    ASSERT_EQ(fControl.PressKey(kEscapeKey), Y_OK);
    EXPECT_TRUE(Gone(again));
}

TEST_F(PppLoginWindowTest, CancelSendsNothing)
{
    WriteSettings(kDirectSection);
    StartNetServer();
    std::string tty = far_end("serial1");
    ASSERT_FALSE(tty.empty());
    // The extra option makes pppd give up after ten seconds without a login, which is the event
    // this test waits for.
    PppdPeer peer(root_path() + "/peer", tty, "verdan", "open sesame", "pap-timeout 10");
    WindowInfo login = Login("Please login:");
    Type(login, "Username", "verdan");
    Type(login, "Password", "open sesame");
    Click(login, "Cancel");
    EXPECT_TRUE(Gone(login));
    // pppd gives up waiting for a login that never comes.
    ASSERT_TRUE(peer.WaitForLog("Authentication failed", kWait)) << peer.Log();
    // Read after pppd has given up, so the log covers the whole time in which a request could have
    // come.
    EXPECT_EQ(peer.Log().find("PAP AuthReq"), std::string::npos) << peer.Log();
}

// The status window, dialing through the fake modem to pppd.
class PppStatusWindowTest : public PppServerWindows {
protected:
    // The text in `more` is put at the very end, so its lines belong to interface0. Each must
    // begin with a tab and end with a newline like those before it.
    void StartDialUp(const std::string& more)
    {
        WriteSettings(std::string("GLOBAL:\n\tHOSTNAME = box\n") + "interface0:\n\tDEVICECONFIG = ppp\n"
            "\tDEVICELINK = /dev/ports/serial1\n\tDEVICESPEED = 115200\n\tIPADDRESS = 10.9.0.2\n"
            "\tPHONE_NUMBER = 555\n" + more);
        StartModemAndServer();
    }
    // The fake modem on serial1 with pppd behind it, then the net server.
    void StartModemAndServer()
    {
        // A file, not a terminal: the modem writes into it the name of the terminal on which pppd
        // is to run.
        std::string peerPty = root_path() + "/peer-pty";
        fModem = std::make_unique<FakeModem>("serial1", root_path() + "/modem.log",
            std::vector<std::string> {"--peer-pty", peerPty, "--user", "verdan", "--password", "open sesame"});
        // Until the modem has written the name there is nothing to give to pppd.
        ASSERT_TRUE(wait_until([&] { return !read_file(peerPty).empty(); }, kWait));
        fPeer = std::make_unique<PppdPeer>(root_path() + "/peer", read_file(peerPty), "verdan", "open sesame");
        // pppd has to be ready before the server starts, because a call is connected through to
        // it.
        ASSERT_TRUE(fPeer->WaitReady(kWait)) << fPeer->Console();
        StartNetServer();
    }
    // A datagram for the guest: the link is brought up for it. Sent once
    // the net server has routed the link (before, it is refused at once
    // and asks nothing).
    void Send()
    {
        const std::string guest = PppdPeer::kGuestAddress;
        // An exit status of 0 from "ip route get" means that the namespace has a route to the
        // guest.
        EXPECT_TRUE(wait_until([&] { return fNamespace.Run("ip route get " + guest + " >/dev/null 2>&1") == 0; }, kWait))
            << "no route to " << guest;
        // One ping, put in the background so that Run returns at once. Its reply does not matter;
        // the datagram is there to make the link come up.
        fNamespace.Run("(ping -c 1 -W 1 " + guest + " >/dev/null 2>&1 &)");
    }
    std::string Status(const WindowInfo& window) { return View(window, "status").text; }
    // Connected for at least `seconds` (and less than a minute).
    bool WaitConnectedFor(const WindowInfo& window, int seconds)
    {
        std::string last;
        bool seen = wait_until([&] {
            last = Status(window);
            // "Connected: 00:" is 14 characters long, so a length of 16 leaves two digits at
            // offset 14: "Connected: 00:05" gives 5. A connection of a minute or more no longer
            // fits the prefix.
            return last.size() == 16 && last.rfind("Connected: 00:", 0) == 0 && atoi(last.c_str() + 14) >= seconds;
        }, kWait);
        EXPECT_TRUE(seen) << "status " << last;
        return seen;
    }
    // Records the status actually seen and also returns the result, so a caller can stop with
    // ASSERT_TRUE.
    bool WaitStatus(const WindowInfo& window, const std::string& text)
    {
        bool seen = wait_until([&] { return Status(window) == text; }, kWait);
        EXPECT_TRUE(seen) << "status " << Status(window) << ", not " << text;
        return seen;
    }
    // Counts matches in the whole log since the modem started, so the expected numbers add up over
    // a test. It matches parts of lines: "DIAL" counts calls to any number, and "DIAL 555" would
    // count one to 5551234 too.
    int Count(const std::string& line)
    {
        std::string log = fModem->Log();
        int n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            n++;
        return n;
    }

    // Declared before fPeer and so destroyed after it: pppd goes first, then the modem whose
    // terminal it runs on.
    std::unique_ptr<FakeModem> fModem;
    std::unique_ptr<PppdPeer> fPeer;
};

TEST_F(PppStatusWindowTest, CountsDownConnectsDisconnectsAndReconnects)
{
    WriteEtcFile("servers.ppp", "Login \\e ogin: \\u assword: \\w PPP \\S\n");
    StartDialUp("\tSERVER_TYPE = Login\n\tSERVER_USERNAME = verdan\n\tSERVER_PASSWORD = open sesame\n");

    // The first datagram asks, with the phone number; Cancel dials nothing.
    Send();
    WindowInfo status = WaitShown("PPP Window");
    ASSERT_TRUE(wait_until([&] { return Status(status).rfind("PPP will auto-connect in ", 0) == 0; }, kWait))
        << Status(status);
    EXPECT_EQ(View(status, "Phone number").text, "555");
    Click(status, "Cancel");
    // The window must be gone before the next datagram, or the wait for it below would be met by
    // the old showing.
    ASSERT_TRUE(Hidden("PPP Window"));
    EXPECT_EQ(Count("DIAL"), 0) << fModem->Log();

    // Unanswered, the countdown dials by itself.
    Send();
    status = WaitShown("PPP Window");
    // A set keeps each text once however often it is polled, so two entries mean that the number
    // of seconds has changed.
    std::set<std::string> countdown;
    ASSERT_TRUE(wait_until([&] {
        std::string text = Status(status);
        if (text.rfind("PPP will auto-connect in ", 0) == 0)
            countdown.insert(text);
        // Ends the poll that also gathers the countdown. The earlier Cancel left the count at 0,
        // so this call is the first.
        return Count("DIAL 555") == 1;
    }, kWait)) << fModem->Log();
    EXPECT_GE(countdown.size(), 2u) << "the seconds count down";
    // PAP logs in by itself with the stored name and password.
    WindowInfo login = Login("Auto-login in ");
    EXPECT_EQ(View(login, "Username").text, "verdan");
    EXPECT_EQ(View(login, "Password").text, "***********");
    // Nothing was clicked: the login window leaves when its own countdown has run out.
    ASSERT_TRUE(Gone(login));
    ASSERT_TRUE(fPeer->WaitForLog("PAP peer authentication succeeded for verdan", kWait)) << fPeer->Log();
    EXPECT_TRUE(WaitText(status, "address", "IP address: 10.9.0.2"));
    ASSERT_TRUE(WaitConnectedFor(status, 5));
    // While connected there is nothing for OK to do. It is enabled again after the disconnect,
    // where it means reconnect.
    EXPECT_TRUE(View(status, "OK").disabled);

    // Disconnect: the modem hangs up.
    Click(status, "Cancel");
    ASSERT_TRUE(WaitStatus(status, "Disconnected. Reconnect?"));
    ASSERT_TRUE(fModem->WaitFor("HANGUP", kWait)) << fModem->Log();
    ViewInfo address;
    // Uses find_view because the view is meant to be absent; View would record that as a failure.
    EXPECT_FALSE(find_view(fControl, status, "address", &address)) << "the address goes with the link";
    EXPECT_FALSE(View(status, "OK").disabled);
    Golden(status, "ppp_status_disconnected");

    // Reconnect dials at once, without a countdown.
    Click(status, "OK");
    // The log still holds the first call, so the second makes 2.
    ASSERT_TRUE(wait_until([&] { return Count("DIAL 555") == 2; }, kWait)) << fModem->Log();
    EXPECT_EQ(Status(status).rfind("PPP will", 0), std::string::npos) << Status(status);
    login = Login("Auto-login in ");
    ASSERT_TRUE(Gone(login));
    ASSERT_TRUE(WaitConnectedFor(status, 2));

    // Closing the window asks first; OK disconnects and hides it.
    ASSERT_EQ(fControl.Close(status), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "Really disconnect?", "OK", kWait));
    // The window is hidden, not destroyed, which is why its status can still be read through the
    // same WindowInfo further down.
    ASSERT_TRUE(Hidden("PPP Window"));
    ASSERT_TRUE(wait_until([&] { return Count("HANGUP") >= 2; }, kWait)) << fModem->Log();

    // Closing the window while it asks is a Cancel too: nothing is dialed.
    // (Datagrams are dropped until the link is down.)
    ASSERT_TRUE(WaitStatus(status, "Disconnected. Reconnect?"));
    // Each round sends a new datagram and looks for the window for a short time. One datagram
    // might not do: if it is dropped while the link is still going down, nothing would ask again.
    ASSERT_TRUE(wait_until([&] {
        Send();
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == "PPP Window" && !w.hidden)
                    return true;
            return false;
        }, 3000000);
    }, kWait));
    status = WaitShown("PPP Window");
    ASSERT_TRUE(wait_until([&] { return Status(status).rfind("PPP will auto-connect in ", 0) == 0; }, kWait))
        << Status(status);
    ASSERT_EQ(fControl.Close(status), Y_OK);
    EXPECT_TRUE(Hidden("PPP Window"));
    // Still the two calls from before, so closing during the countdown did not dial.
    EXPECT_EQ(Count("DIAL 555"), 2) << fModem->Log();
}

TEST_F(PppStatusWindowTest, ManualLoginInTheTerminal)
{
    // No server type: the user logs in by hand after CONNECT.
    StartDialUp("\tSERVER_USERNAME = verdan\n\tSERVER_PASSWORD = open sesame\n");
    Send();
    WindowInfo status = WaitShown("PPP Window");
    // OK during the countdown dials without waiting for its end.
    Click(status, "OK");
    ASSERT_TRUE(fModem->WaitFor("DIAL 555", kWait)) << fModem->Log();
    ViewInfo start;
    // The button comes with the terminal, after the modem has connected, so its absence up to then
    // is no failure.
    ASSERT_TRUE(wait_until([&] { return find_view(fControl, status, "Start PPP", &start); }, kWait));
    // Fetched again because the window has been resized; the earlier copy still holds the old
    // frame.
    status = WaitShown("PPP Window");
    EXPECT_EQ(status.frame.Width(), 340) << "the terminal widens the window";
    ASSERT_TRUE(wait_until([&] { return View(status, "text").text.find("login: ") != std::string::npos; }, kWait))
        << View(status, "text").text;
    EXPECT_EQ(Status(status), "Connecting...");
    Golden(status, "ppp_status_terminal");
    ASSERT_EQ(fControl.Activate(status), Y_OK);
    ASSERT_TRUE(WaitActive(status));
    // Sent straight to the active window: the terminal takes the keys as they come, so there is no
    // field to click or old text to replace.
    ASSERT_EQ(fControl.Type("verdan"), Y_OK);
    ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);
    ASSERT_TRUE(wait_until([&] { return View(status, "text").text.find("Password:") != std::string::npos; }, kWait))
        << View(status, "text").text;
    ASSERT_EQ(fControl.Type("open sesame"), Y_OK);
    ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);
    // This login was typed to the modem's own prompt, which checks it against the name and
    // password given on its command line. PAP is a second, separate login that follows.
    ASSERT_TRUE(fModem->WaitFor("LOGIN ok", kWait)) << fModem->Log();
    Click(status, "Start PPP");
    ASSERT_TRUE(wait_until([&] { return !find_view(fControl, status, "Start PPP", &start); }, kWait));
    WindowInfo login = Login("Auto-login in ");
    EXPECT_TRUE(Gone(login));
    EXPECT_TRUE(fPeer->WaitForLog("PAP peer authentication succeeded for verdan", kWait)) << fPeer->Log();
    EXPECT_TRUE(WaitText(status, "address", "IP address: 10.9.0.2"));
    // Without the terminal the window is 100 units narrower again, 240 instead of 340.
    EXPECT_EQ(WaitShown("PPP Window").frame.Width(), 240) << "back to its size";

    // Closing asks first; Cancel keeps the window and the link.
    ASSERT_EQ(fControl.Close(status), Y_OK);
    ASSERT_TRUE(answer_alert(fControl, "Really disconnect?", "Cancel", kWait));
    // The time still counts, so the link survived the question.
    EXPECT_TRUE(WaitConnectedFor(status, 1));
    EXPECT_FALSE(WaitShown("PPP Window").hidden);
    EXPECT_EQ(fModem->Log().find("HANGUP"), std::string::npos) << fModem->Log();
}

// The net server quitting (Restart Networking sends it a quit, so does a
// shutdown) is a global quit for the status window: no "Really
// disconnect?", the line is hung up, then the server ends.
TEST_F(PppStatusWindowTest, ServerQuitClosesTheConnectedWindowWithoutAsking)
{
    // Started for this test because the server is addressed by its signature below.
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    WriteEtcFile("servers.ppp", "Login \\e ogin: \\u assword: \\w PPP \\S\n");
    StartDialUp("\tSERVER_TYPE = Login\n\tSERVER_USERNAME = verdan\n\tSERVER_PASSWORD = open sesame\n");
    Send();
    WindowInfo status = WaitShown("PPP Window");
    Click(status, "OK");
    WindowInfo login = Login("Auto-login in ");
    EXPECT_TRUE(Gone(login));
    ASSERT_TRUE(WaitConnectedFor(status, 1));

    YMessenger server;
    ASSERT_TRUE(wait_until([&] {
        // Made anew in each round, since a messenger built before the server can be found stays
        // invalid.
        server = YMessenger("application/x-vnd.Yeb-NETS");
        return server.IsValid();
    }, kWait));
    // Success means that the quit was delivered, not that the server has ended; the loop below
    // waits for that.
    ASSERT_EQ(server.SendMessage(Y_QUIT_REQUESTED), Y_OK);
    // Until the server has ended no question is ever put up.
    bool asked = false;
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        // Only windows of the server's own team count, and the status window itself is left out.
        for (const WindowInfo& w : windows)
            if (w.team == status.team && w.title != "PPP Window" && Shows(w, "Really disconnect?"))
                asked = true;
        // A short wait, so the windows are listed again between tries. One long wait would miss a
        // question that came and went; `asked` keeps it once seen.
        return wait_team(fServices.NetServerTeam(), 100000) == Y_OK;
    }, kWait));
    EXPECT_FALSE(asked);
    // The hang-up went out before the server ended.
    EXPECT_TRUE(fModem->WaitFor("HANGUP", kWait)) << fModem->Log();
}

TEST_F(PppStatusWindowTest, DialsWithWhatTheEditorSaved)
{
    // This fixture's SetUp writes no description files. The editor needs them for its menus, and
    // the net server for the init text and the login script.
    WriteDescriptions();
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    WriteSettings("GLOBAL:\n\tHOSTNAME = box\n\tINTERFACES =\n");
    WindowInfo main = StartNetwork();
    WindowInfo editor = AddPppInterface(main);
    FillDialUp(editor);
    Click(editor, "Set");
    ASSERT_TRUE(Hidden("Interface Editor"));
    ASSERT_TRUE(wait_until([&] { return !View(main, "Save").disabled; }, kWait));
    Save(main);
    ASSERT_TRUE(WaitActive(main));
    ASSERT_EQ(fControl.PressKey(kEscapeKey), Y_OK);
    // Waits for Network to end by itself, so it is no longer running when the net server takes
    // over the settings.
    ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
    // The team has ended, so TearDown must not stop it.
    fTeam = -1;

    // The net server dials with the saved keys.
    StartModemAndServer();
    Send();
    WindowInfo status = WaitShown("PPP Window");
    EXPECT_EQ(View(status, "Phone number").text, "5551234");
    Click(status, "OK");
    // The dialogue shows in the terminal while it runs.
    ViewInfo terminal;
    EXPECT_TRUE(wait_until([&] { return find_view(fControl, status, "text", &terminal); }, kWait));
    ASSERT_TRUE(fModem->WaitFor("DIAL 5551234", kWait)) << fModem->Log();
    // Both commands in order: AT&F1 is the init text that modems.ppp gives for Generic_56k, then
    // the saved ATDP is joined with 5551234.
    EXPECT_NE(fModem->Log().find("CMD AT&F1\nCMD ATDP5551234\n"), std::string::npos) << fModem->Log();
    EXPECT_TRUE(fModem->WaitFor("LOGIN ok", kWait)) << fModem->Log();
    WindowInfo login = Login("Auto-login in ");
    EXPECT_TRUE(Gone(login));
    ASSERT_TRUE(fPeer->WaitForLog("PAP peer authentication succeeded for verdan", kWait)) << fPeer->Log();
    EXPECT_TRUE(WaitText(status, "address", "IP address: 10.9.0.2"));
    EXPECT_TRUE(WaitText(status, "speed", "Speed:  28800")) << "the rest of the CONNECT line";
    EXPECT_FALSE(find_view(fControl, status, "text", &terminal)) << "the terminal goes when the dialogue ends";
    // Every byte logged, the password masked.
    std::string logs;
    ASSERT_EQ(find_directory(Y_COMMON_LOG_DIRECTORY, &logs, false), Y_OK);
    std::string written = read_file(logs + "/ppp-write.log");
    // Shows that the log did record the login, without which the missing password in the next
    // check would prove nothing.
    EXPECT_NE(written.find("verdan"), std::string::npos);
    EXPECT_EQ(written.find("sesame"), std::string::npos);
}

}   // namespace
