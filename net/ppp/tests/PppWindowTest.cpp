// The ppp add-on's windows as a person uses them, across processes and
// driven by the display controls only: the interface editor inside the
// Network preferences, saved to the settings file and read back; the login
// window and the status window inside the net server, against a real pppd
// (in user-mode Linux) behind the fake modem. Goldens at 8 and 32 bits.

#include "FakeModem.h"
#include "PppdPeer.h"

#include "DisplayControl.h"
#include "PngGolden.h"

#include "sockit/NetSettings.h"

#include "ground/FindDirectory.h"

#include <testing/Alerts.h>
#include <testing/NetNamespace.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 60000000;
enum : uint32 {
    kEscapeKey = 0x01,
    kBackspaceKey = 0x1e,
    kTabKey = 0x26,
    kEnterKey = 0x47,
    kRightKey = 0x63,
};

std::string FileValue(const char* section, const char* key)
{
    char buffer[1024];
    const char* value = _netconfig_find(section, key, buffer, sizeof buffer);
    return value != nullptr ? value : "<none>";
}

void WriteSettings(const std::string& text)
{
    std::ofstream(_netconfig_path(), std::ios::trunc) << text;
}

void WriteEtcFile(const char* name, const std::string& text)
{
    std::string etc;
    ASSERT_EQ(find_directory(Y_SYSTEM_ETC_DIRECTORY, &etc, true), Y_OK);
    std::ofstream(etc + "/" + name) << text;
}

// What every test here does with the windows.
class PppWindows : public testing::Test {
protected:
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
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == title && !w.hidden) {
                    found = w;
                    return true;
                }
            return false;
        }, kWait)) << title;
        return found;
    }
    bool Hidden(const char* title)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.title == title && !w.hidden)
                    return false;
            return true;
        }, kWait);
    }
    std::vector<ViewInfo> Views(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
        return views;
    }
    ViewInfo View(const WindowInfo& window, const char* name)
    {
        ViewInfo view;
        EXPECT_TRUE(find_view(fControl, window, name, &view)) << "no view " << name << " in " << window.title;
        return view;
    }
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
        for (const ViewInfo& v : Views(window))
            if (v.text.find(text) != std::string::npos || v.label.find(text) != std::string::npos)
                return true;
        return false;
    }
    bool WaitActive(const WindowInfo& window)
    {
        return wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.id == window.id)
                    return w.active;
            return false;
        }, kWait);
    }
    void ClickAt(const WindowInfo& window, YPoint point)
    {
        ASSERT_EQ(fControl.Click(window.frame.LeftTop() + point), Y_OK);
    }
    void Click(const WindowInfo& window, const char* name)
    {
        ViewInfo view = View(window, name);
        ASSERT_FALSE(view.disabled) << name;
        ClickAt(window, YPoint((view.frame.left + view.frame.right) / 2, (view.frame.top + view.frame.bottom) / 2));
    }
    // Replaces a text field's text by typing, as a person does.
    void Type(const WindowInfo& window, const char* field, const std::string& text)
    {
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_TRUE(WaitActive(window));
        ViewInfo view = View(window, field);
        ClickAt(window, YPoint(view.frame.right - 6, (view.frame.top + view.frame.bottom) / 2));
        for (size_t i = 0; i < view.text.size(); i++)
            ASSERT_EQ(fControl.PressKey(kRightKey), Y_OK);
        for (size_t i = 0; i < view.text.size(); i++)
            ASSERT_EQ(fControl.PressKey(kBackspaceKey), Y_OK);
        if (!text.empty())
            ASSERT_EQ(fControl.Type(text.c_str()), Y_OK);
    }
    // The label a menu field shows (its menu bar's item).
    std::string MenuLabel(const WindowInfo& window, const char* field)
    {
        std::vector<ViewInfo> views = Views(window);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == field && !views[i + 1].items.empty())
                return views[i + 1].items[0].label;
        return "<no menu " + std::string(field) + ">";
    }
    // Chooses an item of a menu field's "Pick one" pop-up by clicks.
    void Pick(const WindowInfo& window, const char* field, const std::string& item)
    {
        std::vector<ViewInfo> views = Views(window);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == field) {
                const YRect& bar = views[i + 1].frame;
                ClickAt(window, YPoint((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2));
                break;
            }
        WindowInfo popUp = Wait("Pick one");
        for (const ViewInfo& view : Views(popUp))
            for (const MenuItemInfo& entry : view.items)
                if (entry.label == item) {
                    ClickAt(popUp, YPoint((entry.frame.left + entry.frame.right) / 2,
                                       (entry.frame.top + entry.frame.bottom) / 2));
                    EXPECT_TRUE(wait_until([&] { return MenuLabel(window, field) == item; }, kWait))
                        << field << " shows " << MenuLabel(window, field);
                    return;
                }
        ADD_FAILURE() << "no item " << item << " in " << field;
    }
    bool Looks(const WindowInfo& window, const std::string& name)
    {
        return wait_until([&] {
            return (bool)CompareWithGolden(*screenshot_bitmap(settled_screenshot(fControl, window.id, kWait)), name);
        }, kWait);
    }
    void Golden(const WindowInfo& window, const std::string& name)
    {
        if (getenv("VERDAN_UPDATE_GOLDENS") != nullptr)
            snooze(2000000);
        EXPECT_TRUE(Looks(window, name + "_32")) << name;
        ASSERT_EQ(run_shell("'" + bin_path("displayctl") + "' screen 640x480x8").status, 0);
        EXPECT_TRUE(Looks(window, name + "_8")) << name;
        ASSERT_EQ(run_shell("'" + bin_path("displayctl") + "' screen 640x480x32").status, 0);
        ASSERT_EQ(fControl.Activate(window), Y_OK);
    }

    DisplayControl fControl;
};

// The editor ------------------------------------------------------------------

class PppEditWindowTest : public PppWindows {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install_net_add_on("ppp"));
        ASSERT_EQ(fServices.StartDisplay("640x480"), Y_OK);
        ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
        WriteEtcFile("modems.ppp", "# modem, init text\nGeneric_56k AT&F1\nHayes_Smartmodem ATZ\n");
        WriteEtcFile("servers.ppp", "Login \\e ogin: \\u assword: \\w PPP \\S\n# comment\n\nShell_Account \\T\n");
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }
    WindowInfo StartNetwork()
    {
        fTeam = start_team(bin_path("Network"));
        EXPECT_GE(fTeam, 0);
        return Wait("Network");
    }
    // Saves without restarting networking.
    void Save(const WindowInfo& main)
    {
        Click(main, "Save");
        ASSERT_TRUE(answer_alert(fControl, "Saved. Restart networking?", "Don't Restart", kWait));
        ASSERT_TRUE(wait_until([&] { return View(main, "Save").disabled; }, kWait));
    }

    Services fServices;
    team_id fTeam = -1;
};

TEST_F(PppEditWindowTest, FieldsAreSavedAndReadBack)
{
    WriteSettings("GLOBAL:\n\tHOSTNAME = box\n\tINTERFACES =\n");
    WindowInfo main = StartNetwork();
    Click(main, "Add Interface...");
    ASSERT_TRUE(wait_until([&] {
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

    // A new section opens with the defaults.
    WindowInfo editor = Wait("Interface Editor");
    EXPECT_EQ(View(editor, "ipedit").text, "192.168.0.1");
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
    Click(editor, "Dialup");
    ASSERT_TRUE(wait_until([&] { return !View(editor, "Phone number").disabled; }, kWait));
    EXPECT_FALSE(View(editor, "Pulse").disabled);
    Type(editor, "Phone number", "5551234");
    Click(editor, "Pulse");
    Pick(editor, "Modem", "Generic 56k");
    Pick(editor, "Server type", "Login");
    Pick(editor, "Speed", "115200");
    Pick(editor, "Port", "serial2");
    Type(editor, "ipedit", "10.9.0.2");
    Type(editor, "User name", "verdan");
    Type(editor, "Password", "open sesame");
    EXPECT_TRUE(WaitText(editor, "Password", "***********"));
    EXPECT_FALSE(Shows(editor, "sesame")) << "the password shows only as asterisks";
    Click(editor, "Display chat when connecting");
    Click(editor, "Log all bytes sent/received");
    ASSERT_TRUE(wait_until([&] { return View(editor, "Log all bytes sent/received").value == "1"; }, kWait));
    Click(editor, "Set");
    EXPECT_TRUE(Hidden("Interface Editor"));
    ASSERT_TRUE(wait_until([&] { return !View(main, "Save").disabled; }, kWait));
    Save(main);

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
    ASSERT_TRUE(wait_until([&] { return View(editor, "Phone number").disabled; }, kWait));
    EXPECT_TRUE(View(editor, "Modem").disabled);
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
    EXPECT_TRUE(View(main, "Save").disabled);
    EXPECT_EQ(FileValue("interface0", "SERVER_USERNAME"), "verdan");
}

}   // namespace
