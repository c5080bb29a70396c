// Network preferences as a person uses it, across processes: the program
// runs in the headless display server beside the registrar and the net
// server, and the test drives it with the display controls only (clicks,
// keys, typing), reading what it shows from its views and the settings file
// it writes. Goldens of the main window and its dialogs at 8 and 32 bits.

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "SimulatedCard.h"
#include "YClipboard.h"
#include "YMessage.h"

#include "sockit/NetSettings.h"

#include <testing/Alerts.h>
#include <testing/Goldens.h>
#include <testing/LabelFits.h>
#include <testing/NetNamespace.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <ground/DeviceDriver.h>
#include <ground/Kernel.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

using namespace verdan_test;
using namespace yeb::display;

namespace {

constexpr bigtime_t kWait = 30000000;
enum : uint32 {
    kEscapeKey = 0x01,
    kBackspaceKey = 0x1e,
    kDeleteKey = 0x34,
    kEnterKey = 0x47,
    kDownKey = 0x62,
};
const char kEtherName[] = "Novell NE2000 compatible adapter (ISA)";
const char k503Name[] = "3Com Etherlink II/16 (ISA)";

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

const char kOneInterface[] = "GLOBAL:\n\tHOSTNAME = box\n\tINTERFACES = interface0\n\tDNS_PRIMARY = 10.0.0.53\n"
                             "\tROUTER = 10.0.0.1\n\tDNS_ENABLED = 1\n\tFTP_ENABLED = 0\n\tIP_FORWARD = 0\n"
                             "\tTELNETD_ENABLED = 0\n\tUSERNAME =\n\tPASSWORD =\n\tDNS_DOMAIN = example.org\n"
                             "\tDNS_SECONDARY = 0.0.0.0\n"
                             "interface0:\n\tDEVICECONFIG = ether2000\n\tIPADDRESS = 10.0.0.2\n"
                             "\tNETMASK = 255.255.255.0\n\tDEVICEPORT = 300\n\tDEVICEIRQ = 5\n"
                             "\tDEVICELINK = /dev/net/ether\n\tDEVICETYPE = ETHERNET\n";

class NetworkWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sServices = new Services;
        ASSERT_TRUE(install_net_add_on("ether2000"));
        ASSERT_TRUE(install_net_add_on("ether503"));
        ASSERT_EQ(sServices->StartDisplay("640x480"), Y_OK);
        ASSERT_EQ(sServices->StartRegistrar(), Y_OK);
        ASSERT_EQ(sServices->StartNetServer(), Y_OK);
    }
    static void TearDownTestSuite()
    {
        delete sServices;
        sServices = nullptr;
    }
    void SetUp() override
    {
        remove(_netconfig_path());
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(_netconfig_path()).parent_path()))
            if (entry.path().filename().string().rfind("network.", 0) == 0)
                std::filesystem::remove(entry.path());
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    void Start()
    {
        fTeam = start_team(bin_path("Network"));
        ASSERT_GE(fTeam, 0);
        fMain = Wait("Network");
    }
    // The program ends by itself (Cancel, Escape, closing).
    bool Ended()
    {
        status_t exit = 0;
        bool ended = wait_team(fTeam, kWait, &exit) == Y_OK;
        if (ended)
            fTeam = -1;
        return ended;
    }

    // The shown window of that title holding a view of that name (dialogs
    // and alerts share the empty title).
    WindowInfo WaitHolding(const char* title, const std::function<bool(const ViewInfo&)>& holds)
    {
        WindowInfo found;
        EXPECT_TRUE(wait_until([&] {
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows) {
                if (w.title != title || w.hidden)
                    continue;
                for (const ViewInfo& view : Views(w))
                    if (holds(view)) {
                        found = w;
                        return true;
                    }
            }
            return false;
        }, kWait)) << title;
        return found;
    }
    WindowInfo Wait(const char* title)
    {
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow(title, kWait, &window), Y_OK) << title;
        // Its first picture is in.
        fControl.Sync(window);
        return window;
    }
    bool Shown(const char* title)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        for (const WindowInfo& w : windows)
            if (w.title == title && !w.hidden)
                return true;
        return false;
    }
    // The window of that id is no longer shown.
    bool WaitClosed(const WindowInfo& window) { return window_hidden(fControl, window, kWait); }
    bool Gone(const char* title) { return title_hidden(fControl, title, kWait); }
    // Keys go to the active window only.
    bool WaitActive(const char* title) { return title_active(fControl, title, kWait); }
    std::vector<ViewInfo> Views(const WindowInfo& window, std::string* focus = nullptr)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, focus, 4000);
        return views;
    }
    ViewInfo View(const WindowInfo& window, const std::string& name)
    {
        for (const ViewInfo& view : Views(window))
            if (view.name == name)
                return view;
        ADD_FAILURE() << "no view " << name << " in " << window.title;
        return ViewInfo();
    }
    // The field's editable text view.
    ViewInfo Input(const WindowInfo& window, const std::string& field)
    {
        std::vector<ViewInfo> views = Views(window);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == field && views[i + 1].name == "_input_")
                return views[i + 1];
        ADD_FAILURE() << "no field " << field;
        return ViewInfo();
    }
    void ClickAt(const WindowInfo& window, YRect frame, int32 clicks = 1)
    {
        YPoint center((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        ASSERT_EQ(fControl.Click(window.frame.LeftTop() + center, 1, clicks), Y_OK);
    }
    void Click(const WindowInfo& window, const std::string& name, int32 clicks = 1)
    {
        ViewInfo view = View(window, name);
        ASSERT_FALSE(view.disabled) << name;
        ClickAt(window, view.frame, clicks);
    }
    // Replaces a field's text by typing.
    void Type(const WindowInfo& window, const std::string& field, const std::string& text)
    {
        // A closed alert leaves its window inactive: a person clicks it.
        ASSERT_EQ(fControl.Activate(window), Y_OK);
        ASSERT_TRUE(WaitActive(window.title.c_str()));
        ViewInfo input = Input(window, field);
        retype_text(fControl,
            window.frame.LeftTop()
                + YPoint((input.frame.left + input.frame.right) / 2, (input.frame.top + input.frame.bottom) / 2),
            input.text.size(), text);
    }
    bool WaitView(const WindowInfo& window, const std::string& name, const std::function<bool(const ViewInfo&)>& holds)
    {
        return wait_until([&] {
            for (const ViewInfo& view : Views(window))
                if (view.name == name)
                    return holds(view);
            return false;
        }, kWait);
    }
    // A dialog's list (it has no name of its own).
    bool WaitList(const WindowInfo& window, const std::function<bool(const ViewInfo&)>& holds)
    {
        return wait_until([&] {
            for (const ViewInfo& view : Views(window))
                if (view.className == "YListView" || view.className == "RListView")
                    return holds(view);
            return false;
        }, kWait);
    }
    bool WaitEnabled(const std::string& name, bool enabled)
    {
        return WaitView(fMain, name, [&](const ViewInfo& v) { return v.disabled != enabled; });
    }
    bool WaitLines(const std::string& lines, const std::string& selected)
    {
        return WaitView(fMain, "interfaces",
            [&](const ViewInfo& v) { return v.text == lines && v.value == selected; });
    }
    bool WaitFile(const char* section, const char* key, const std::string& value)
    {
        return wait_until([&] { return FileValue(section, key) == value; }, kWait);
    }
    // Answers an alert by its button.
    void Answer(const char* title, const char* text, const char* button)
    {
        WindowInfo alert = WaitHolding(title, [&](const ViewInfo& v) { return v.text == text; });
        for (const ViewInfo& view : Views(alert)) {
            if (view.label == button && view.className == "YButton") {
                ClickAt(alert, view.frame);
                EXPECT_TRUE(window_hidden(fControl, alert, kWait)) << title;
                return;
            }
        }
        ADD_FAILURE() << "no button " << button << " in alert " << title;
    }
    // The window's picture at 32 and 8 bits.
    void Golden(const WindowInfo& window, const std::string& name)
    {
        goldens_at_32_and_8(fControl, window, name, "640x480", kWait);
    }
    // Chooses an item of a menu field's pop-up menu (a window named after
    // the menu) by clicks.
    void Pick(const WindowInfo& window, const std::string& field, const char* menu, const std::string& item)
    {
        std::vector<ViewInfo> views = Views(window);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == field)
                ClickAt(window, views[i + 1].frame);
        WindowInfo popUp = Wait(menu);
        for (const ViewInfo& view : Views(popUp))
            for (const MenuItemInfo& entry : view.items)
                if (entry.label == item) {
                    ClickAt(popUp, entry.frame);
                    return;
                }
        ADD_FAILURE() << "no item " << item << " in " << menu;
    }
    // Adds an interface through the chooser (the add-on at `row` of the
    // sorted names) and the interface editor.
    void AddThroughEditor(int row, const char* title, const std::string& address)
    {
        Click(fMain, "Add Interface...");
        WindowInfo chooser = WaitHolding("", [](const ViewInfo& v) { return v.name == "Add"; });
        std::string names = std::string(k503Name) + "\n" + kEtherName;
        EXPECT_TRUE(WaitList(chooser, [&](const ViewInfo& v) { return v.text == names && v.value == "0"; }));
        ASSERT_TRUE(WaitActive(""));
        for (int i = 0; i < row; i++)
            ASSERT_EQ(fControl.PressKey(kDownKey), Y_OK);
        EXPECT_TRUE(WaitList(chooser, [&](const ViewInfo& v) { return v.value == std::to_string(row); }));
        Click(chooser, "Add");
        WindowInfo editor = Wait(title);
        EXPECT_EQ(View(editor, "IP address").text, "192.168.0.1");
        EXPECT_EQ(View(editor, "Netmask").text, "255.255.255.0");
        Type(editor, "IP address", address);
        EXPECT_TRUE(WaitView(editor, "IP address", [&](const ViewInfo& v) { return v.text == address; }))
            << View(editor, "IP address").text;
        Click(editor, "Set");
        EXPECT_TRUE(Gone(title));
    }

    static Services* sServices;
    DisplayControl fControl;
    team_id fTeam = -1;
    WindowInfo fMain;
};

Services* NetworkWindowTest::sServices = nullptr;

}   // namespace

TEST_F(NetworkWindowTest, OpensOnTheFileWithItsLooks)
{
    WriteSettings(kOneInterface);
    Start();
    EXPECT_TRUE(WaitLines(std::string("10.0.0.2 -> ") + kEtherName, "0"));
    EXPECT_EQ(View(fMain, "Hostname").text, "box");
    EXPECT_EQ(View(fMain, "Router").text, "10.0.0.1");
    EXPECT_EQ(View(fMain, "Primary server").text, "10.0.0.53");
    EXPECT_EQ(View(fMain, "Domain name").text, "example.org");
    EXPECT_TRUE(View(fMain, "Save").disabled);
    EXPECT_TRUE(View(fMain, "Revert").disabled);
    EXPECT_FALSE(View(fMain, "Restart Networking").disabled);
    EXPECT_TRUE(View(fMain, "Enable IP forwarding").disabled);
    // Every button as tall as the interface buttons, so that no label
    // runs over its button's edges.
    for (const char* button : {"Password...", "Backup...", "Restore...", "Delete..."})
        EXPECT_EQ(View(fMain, button).frame.Height(), View(fMain, "Add Interface...").frame.Height()) << button;
    EXPECT_TRUE(verdan_test::labels_fit(fControl, fMain));
    Golden(fMain, "network_main");

    // One key in Hostname enables Save and Revert at once and disables
    // Restart Networking (the model counts changes, so typing the key away
    // again still counts).
    ClickAt(fMain, Input(fMain, "Hostname").frame);
    ASSERT_EQ(fControl.Type("x"), Y_OK);
    EXPECT_TRUE(WaitEnabled("Save", true));
    EXPECT_TRUE(WaitEnabled("Revert", true));
    EXPECT_TRUE(WaitEnabled("Restart Networking", false));

    // Escape leaves without a question, and nothing was written.
    ASSERT_TRUE(WaitActive("Network"));
    ASSERT_EQ(fControl.PressKey(kEscapeKey), Y_OK);
    EXPECT_TRUE(Ended());
    EXPECT_EQ(FileValue("GLOBAL", "HOSTNAME"), "box");
    EXPECT_EQ(FileValue("window", "WIN_X"), "<none>");
}

TEST_F(NetworkWindowTest, AnInterfaceIsAddedModifiedAndDeleted)
{
    Start();
    // With no interfaces, the first message disables Modify and Delete.
    ClickAt(fMain, View(fMain, "interfaces").frame);
    EXPECT_TRUE(WaitEnabled("Modify...", false));
    EXPECT_TRUE(WaitEnabled("Delete", false));

    AddThroughEditor(1, kEtherName, "10.0.0.2");
    EXPECT_TRUE(WaitLines(std::string("10.0.0.2 -> ") + kEtherName, "0"));
    EXPECT_TRUE(WaitEnabled("Save", true));
    EXPECT_TRUE(WaitEnabled("Modify...", true));
    EXPECT_TRUE(View(fMain, "Enable IP forwarding").disabled);

    // A second one enables IP forwarding; it goes last and is selected.
    AddThroughEditor(0, k503Name, "10.0.1.2");
    std::string two = std::string("10.0.0.2 -> ") + kEtherName + "\n10.0.1.2 -> " + k503Name;
    EXPECT_TRUE(WaitLines(two, "1"));
    EXPECT_TRUE(WaitEnabled("Enable IP forwarding", true));

    // Modifying keeps the position.
    Click(fMain, "interfaces");
    ASSERT_TRUE(WaitActive("Network"));
    ASSERT_EQ(fControl.PressKey(0x57), Y_OK);   // up
    EXPECT_TRUE(WaitLines(two, "0"));
    Click(fMain, "Modify...");
    WindowInfo editor = Wait(kEtherName);
    EXPECT_EQ(View(editor, "IP address").text, "10.0.0.2");
    Type(editor, "IP address", "10.0.0.3");
    EXPECT_TRUE(WaitView(editor, "IP address", [](const ViewInfo& v) { return v.text == "10.0.0.3"; }));
    ASSERT_TRUE(WaitActive(kEtherName));
    ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);   // Set is the default button
    EXPECT_TRUE(Gone(kEtherName));
    std::string modified = std::string("10.0.0.3 -> ") + kEtherName + "\n10.0.1.2 -> " + k503Name;
    EXPECT_TRUE(WaitLines(modified, "0"));

    // Escape in the editor changes nothing.
    Click(fMain, "Modify...");
    editor = Wait(kEtherName);
    Type(editor, "IP address", "10.9.9.9");
    ASSERT_TRUE(WaitActive(kEtherName));
    ASSERT_EQ(fControl.PressKey(kEscapeKey), Y_OK);
    EXPECT_TRUE(Gone(kEtherName));
    EXPECT_TRUE(WaitLines(modified, "0"));

    // Saved without a restart: the file holds both sections, the card's
    // settings written quietly by the add-on.
    Click(fMain, "Save");
    Answer("Save ok", "Saved. Restart networking?", "Don't Restart");
    EXPECT_TRUE(WaitEnabled("Save", false));
    EXPECT_EQ(FileValue("GLOBAL", "INTERFACES"), "interface0 interface1");
    EXPECT_EQ(FileValue("interface0", "IPADDRESS"), "10.0.0.3");
    EXPECT_EQ(FileValue("interface0", "DEVICECONFIG"), "ether2000");
    EXPECT_EQ(FileValue("interface0", "DEVICEPORT"), "300");
    EXPECT_EQ(FileValue("interface1", "DEVICECONFIG"), "ether503");
    EXPECT_EQ(FileValue("interface1", "NETMASK"), "255.255.255.0");

    // Deleting the last line selects the new last line and disables IP
    // forwarding; deleting the only one leaves nothing selected.
    Click(fMain, "interfaces");
    ASSERT_TRUE(WaitActive("Network"));
    ASSERT_EQ(fControl.PressKey(kDownKey), Y_OK);
    EXPECT_TRUE(WaitLines(modified, "1"));
    Click(fMain, "Delete");
    EXPECT_TRUE(WaitLines(std::string("10.0.0.3 -> ") + kEtherName, "0"));
    EXPECT_TRUE(WaitEnabled("Enable IP forwarding", false));
    Click(fMain, "Delete");
    EXPECT_TRUE(WaitLines("", ""));
    EXPECT_TRUE(WaitEnabled("Delete", false));
    Click(fMain, "Save");
    Answer("Save ok", "Saved. Restart networking?", "Don't Restart");
    EXPECT_TRUE(WaitFile("GLOBAL", "INTERFACES", ""));
}

TEST_F(NetworkWindowTest, ClosingAsksAboutUnsavedChanges)
{
    WriteSettings(kOneInterface);
    Start();
    Type(fMain, "Hostname", "changed");
    EXPECT_TRUE(WaitEnabled("Save", true));
    ASSERT_EQ(fControl.Close(fMain), Y_OK);
    Answer("Save", "Save changes before quitting?", "Cancel");
    EXPECT_TRUE(Shown("Network"));

    // Moved, then closed without saving: the position is written all the
    // same, the change is not.
    ASSERT_TRUE(WaitActive("Network"));
    YPoint tab = fMain.frame.LeftTop() + YPoint(30, -8);
    ASSERT_EQ(fControl.Drag(tab, tab + YPoint(20, 15)), Y_OK);
    EXPECT_TRUE(wait_until([&] {
        WindowInfo moved;
        return fControl.WaitForWindow("Network", kWait, &moved) == Y_OK && moved.frame.left == 120;
    }, kWait));
    fMain = Wait("Network");
    ASSERT_EQ(fControl.Close(fMain), Y_OK);
    Answer("Save", "Save changes before quitting?", "Don't Save");
    EXPECT_TRUE(Ended());
    EXPECT_EQ(FileValue("GLOBAL", "HOSTNAME"), "box");
    EXPECT_EQ(atof(FileValue("window", "WIN_X").c_str()), 120.0);
    EXPECT_EQ(atof(FileValue("window", "WIN_Y").c_str()), 45.0);

    // It opens there again; a position off the screen is ignored.
    Start();
    EXPECT_EQ(fMain.frame.LeftTop(), YPoint(120, 45));
    ASSERT_TRUE(WaitActive("Network"));
    ASSERT_EQ(fControl.PressKey(kEscapeKey), Y_OK);
    EXPECT_TRUE(Ended());
    ASSERT_EQ(_netconfig_set("window", "WIN_X", "5000.000000"), 0);
    Start();
    EXPECT_EQ(fMain.frame.LeftTop(), YPoint(100, 30));
    Click(fMain, "Cancel");
    EXPECT_TRUE(Ended());
}

// A malformed address is refused with an alert wherever it is typed, and
// the file never receives it changed (300.1.2.3.4.5 is not 44.1.2.3).
TEST_F(NetworkWindowTest, AMalformedAddressIsRefusedNotStoredChanged)
{
    enum : uint32 { kAKey = 0x3c };
    auto refusal = [](const std::string& text, const std::string& what) {
        return "\"" + text + "\" is not a valid " + what
            + ". Type four numbers from 0 to 255 with dots between them, such as 192.168.0.1.";
    };
    // Replaces the field's whole text at once, as a selection typed over.
    auto replace = [&](const char* field, const std::string& text) {
        ASSERT_EQ(fControl.Activate(fMain), Y_OK);
        ASSERT_TRUE(WaitActive("Network"));
        ClickAt(fMain, Input(fMain, field).frame);
        ASSERT_EQ(fControl.PressKey(kAKey, Y_COMMAND_KEY), Y_OK);
        ASSERT_EQ(fControl.Type(text.c_str()), Y_OK);
        EXPECT_TRUE(WaitView(fMain, field, [&](const ViewInfo& v) { return v.text == text; }));
    };
    WriteSettings(kOneInterface);
    Start();

    // Entered in a field: the alert, and the field shows the address it
    // held before. On the way to 1.2.3.256 the field held 1.2.3.25, which
    // counts as a change: Enter then also reaches Save, which writes what
    // the fields show.
    const struct {
        const char* field;
        const char* text;
        const char* what;
        const char* kept;
        bool saves;
    } entered[] = {
        {"Router", "300.1.2.3.4.5", "router address", "10.0.0.1", false},
        {"Primary server", "10.0.0", "name server address", "10.0.0.53", false},
        {"Secondary server", "1.2.3.256", "name server address", "0.0.0.0", true},
    };
    for (const auto& c : entered) {
        SCOPED_TRACE(c.field);
        replace(c.field, c.text);
        ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);
        Answer("Network", refusal(c.text, c.what).c_str(), "OK");
        if (c.saves)
            Answer("Save ok", "Saved. Restart networking?", "Don't Restart");
        EXPECT_TRUE(WaitView(fMain, c.field, [&](const ViewInfo& v) { return v.text == c.kept; }))
            << View(fMain, c.field).text;
        EXPECT_TRUE(WaitEnabled("Save", false));
    }
    EXPECT_EQ(FileValue("GLOBAL", "DNS_SECONDARY"), "0.0.0.0");
    EXPECT_EQ(FileValue("GLOBAL", "ROUTER"), "10.0.0.1");

    // Left in a field when the window closes: choosing Save refuses it
    // and keeps the window open; the next Save writes the kept address.
    Type(fMain, "Hostname", "changed");
    EXPECT_TRUE(WaitEnabled("Save", true));
    replace("Router", "10.0.0.1.5");
    ASSERT_EQ(fControl.Close(fMain), Y_OK);
    Answer("Save", "Save changes before quitting?", "Save");
    Answer("Network", refusal("10.0.0.1.5", "router address").c_str(), "OK");
    EXPECT_TRUE(Shown("Network"));
    EXPECT_EQ(FileValue("GLOBAL", "HOSTNAME"), "box");
    EXPECT_TRUE(WaitView(fMain, "Router", [](const ViewInfo& v) { return v.text == "10.0.0.1"; }));
    Click(fMain, "Save");
    Answer("Save ok", "Saved. Restart networking?", "Don't Restart");
    EXPECT_EQ(FileValue("GLOBAL", "HOSTNAME"), "changed");
    EXPECT_EQ(FileValue("GLOBAL", "ROUTER"), "10.0.0.1");
    EXPECT_EQ(FileValue("GLOBAL", "DNS_PRIMARY"), "10.0.0.53");

    // A good address is taken as it is typed.
    replace("Router", "10.0.0.254");
    EXPECT_TRUE(WaitEnabled("Save", true));
    Click(fMain, "Save");
    Answer("Save ok", "Saved. Restart networking?", "Don't Restart");
    EXPECT_EQ(FileValue("GLOBAL", "ROUTER"), "10.0.0.254");

    // The interface editor refuses a malformed or empty address at Set and
    // stays open for it to be mended.
    Click(fMain, "Modify...");
    WindowInfo editor = Wait(kEtherName);
    const struct {
        const char* field;
        const char* text;
        const char* what;
    } set[] = {
        {"IP address", "300.1.2.3.4.5", "IP address"},
        {"IP address", "", "IP address"},
        {"Netmask", "255.255.255", "netmask"},
    };
    for (const auto& c : set) {
        SCOPED_TRACE(c.text);
        Type(editor, "IP address", std::string(c.field) == "IP address" ? c.text : "10.0.0.9");
        Type(editor, "Netmask", std::string(c.field) == "Netmask" ? c.text : "255.255.255.0");
        Click(editor, "Set");
        Answer("Network", refusal(c.text, c.what).c_str(), "OK");
        EXPECT_TRUE(Shown(kEtherName));
    }
    EXPECT_EQ(FileValue("interface0", "IPADDRESS"), "10.0.0.2");
    Type(editor, "IP address", "10.0.0.9");
    Type(editor, "Netmask", "255.255.0.0");
    Click(editor, "Set");
    EXPECT_TRUE(Gone(kEtherName));
    EXPECT_TRUE(WaitLines(std::string("10.0.0.9 -> ") + kEtherName, "0"));
    Click(fMain, "Save");
    Answer("Save ok", "Saved. Restart networking?", "Don't Restart");
    EXPECT_EQ(FileValue("interface0", "IPADDRESS"), "10.0.0.9");
    EXPECT_EQ(FileValue("interface0", "NETMASK"), "255.255.0.0");
    Click(fMain, "Cancel");
    EXPECT_TRUE(Ended());
}

// On a new machine (no network settings file yet) a click that changes
// nothing leaves nothing to save, and closing does not ask.
TEST_F(NetworkWindowTest, ANewFileHasNothingToSaveUntilSomethingChanges)
{
    Start();
    ASSERT_TRUE(WaitActive("Network"));
    // With no interface there is nothing to modify or delete; a click on
    // "Modify..." does nothing and leaves it as it was drawn.
    EXPECT_TRUE(View(fMain, "Modify...").disabled);
    EXPECT_TRUE(View(fMain, "Delete").disabled);
    ClickAt(fMain, View(fMain, "Modify...").frame);
    fControl.Sync(fMain);
    fControl.Sync(fMain);
    EXPECT_EQ(View(fMain, "Modify...").value, "0");
    EXPECT_TRUE(View(fMain, "Save").disabled);
    EXPECT_TRUE(View(fMain, "Revert").disabled);
    Type(fMain, "Hostname", "box");
    EXPECT_TRUE(WaitEnabled("Save", true));
    Type(fMain, "Hostname", "");
    ASSERT_EQ(fControl.Close(fMain), Y_OK);
    Answer("Save", "Save changes before quitting?", "Don't Save");
    EXPECT_TRUE(Ended());

    Start();
    ASSERT_TRUE(WaitActive("Network"));
    ClickAt(fMain, View(fMain, "Modify...").frame);
    fControl.Sync(fMain);
    ASSERT_EQ(fControl.Close(fMain), Y_OK);
    EXPECT_TRUE(Ended());
}

TEST_F(NetworkWindowTest, ThePasswordDialogChecksItsTwoEntries)
{
    Start();
    Click(fMain, "Password...");
    WindowInfo dialog = WaitHolding("", [](const ViewInfo& v) { return v.name == "real1"; });
    Golden(dialog, "network_password");
    // The fields show asterisks; a backspace takes the real letter too.
    ASSERT_TRUE(WaitActive(""));
    ASSERT_EQ(fControl.Type("abc"), Y_OK);
    ASSERT_EQ(fControl.PressKey(kBackspaceKey), Y_OK);
    EXPECT_TRUE(WaitView(dialog, "Password", [](const ViewInfo& v) { return v.text == "**"; }));
    EXPECT_EQ(View(dialog, "real1").text, "ab");
    ClickAt(dialog, Input(dialog, "Confirm password").frame);
    ASSERT_TRUE(WaitActive(""));
    ASSERT_EQ(fControl.Type("ax"), Y_OK);
    EXPECT_TRUE(WaitView(dialog, "real2", [](const ViewInfo& v) { return v.text == "ax"; }));
    Click(dialog, "OK");
    Answer("", "Passwords don't match. Try again.", "OK");
    std::string focus;
    Views(dialog, &focus);
    EXPECT_EQ(focus, "_input_");
    EXPECT_EQ(FileValue("GLOBAL", "PASSWORD"), "<none>");

    // Matching entries: the hash reaches the file at Save.
    ClickAt(dialog, Input(dialog, "Confirm password").frame);
    ASSERT_TRUE(WaitActive(""));
    ASSERT_EQ(fControl.PressKey(kBackspaceKey), Y_OK);
    ASSERT_EQ(fControl.Type("b"), Y_OK);
    EXPECT_TRUE(WaitView(dialog, "real2", [](const ViewInfo& v) { return v.text == "ab"; }));
    Click(dialog, "OK");
    EXPECT_TRUE(Gone(""));
    EXPECT_TRUE(WaitEnabled("Save", true));
    Click(fMain, "Save");
    Answer("Save ok", "Saved. Restart networking?", "Don't Restart");
    std::string hash = FileValue("GLOBAL", "PASSWORD");
    ASSERT_EQ(hash.size(), 13u);

    // Two empty entries ask first; OK clears the password.
    Click(fMain, "Password...");
    dialog = WaitHolding("", [](const ViewInfo& v) { return v.name == "real1"; });
    Click(dialog, "OK");
    Answer("", "Empty password! Are you sure?", "OK");
    EXPECT_TRUE(Gone(""));
    EXPECT_TRUE(WaitEnabled("Save", true));
    Click(fMain, "Save");
    Answer("Save ok", "Saved. Restart networking?", "Don't Restart");
    EXPECT_EQ(FileValue("GLOBAL", "PASSWORD"), "");

    // Escape cancels.
    Click(fMain, "Password...");
    dialog = WaitHolding("", [](const ViewInfo& v) { return v.name == "real1"; });
    ASSERT_TRUE(WaitActive(""));
    ASSERT_EQ(fControl.Type("zz"), Y_OK);
    ASSERT_TRUE(WaitActive(""));
    ASSERT_EQ(fControl.PressKey(kEscapeKey), Y_OK);
    EXPECT_TRUE(Gone(""));
    EXPECT_TRUE(WaitEnabled("Save", false));
}

TEST_F(NetworkWindowTest, APastedPasswordShowsAsterisksOnly)
{
    auto copy = [](const std::string& text) {
        ASSERT_TRUE(yeb_clipboard->Lock());
        yeb_clipboard->Clear();
        yeb_clipboard->Data()->AddData("text/plain", Y_MIME_TYPE, text.data(), ssize_t(text.size()));
        ASSERT_EQ(yeb_clipboard->Commit(), Y_OK);
        yeb_clipboard->Unlock();
    };
    enum : uint32 { kAKey = 0x3c, kXKey = 0x4d, kVKey = 0x4f };
    Start();
    Click(fMain, "Password...");
    WindowInfo dialog = WaitHolding("", [](const ViewInfo& v) { return v.name == "real1"; });
    ASSERT_TRUE(WaitActive(""));
    ASSERT_EQ(fControl.Type("a"), Y_OK);
    // A copied line goes in without its line break.
    copy("bc\n");
    ASSERT_EQ(fControl.PressKey(kVKey, Y_COMMAND_KEY), Y_OK);
    EXPECT_TRUE(WaitView(dialog, "Password", [](const ViewInfo& v) { return v.text == "***"; }));
    EXPECT_EQ(View(dialog, "real1").text, "abc");
    // A text with characters a key would not mask is refused whole.
    copy("\xc3\xa9t\xc3\xa9");
    ASSERT_EQ(fControl.PressKey(kVKey, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("d"), Y_OK);
    EXPECT_TRUE(WaitView(dialog, "Password", [](const ViewInfo& v) { return v.text == "****"; }));
    EXPECT_EQ(View(dialog, "real1").text, "abcd");
    // Cut takes the real characters with their asterisks.
    ASSERT_EQ(fControl.PressKey(kAKey, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.PressKey(kXKey, Y_COMMAND_KEY), Y_OK);
    ASSERT_EQ(fControl.Type("e"), Y_OK);
    EXPECT_TRUE(WaitView(dialog, "Password", [](const ViewInfo& v) { return v.text == "*"; }));
    EXPECT_EQ(View(dialog, "real1").text, "e");
    ASSERT_EQ(fControl.PressKey(kEscapeKey), Y_OK);
    EXPECT_TRUE(Gone(""));
}

TEST_F(NetworkWindowTest, BackupsAreMadeRestoredAndDeleted)
{
    WriteSettings(kOneInterface);
    Start();
    Click(fMain, "Backup...");
    WindowInfo backup = Wait("Backup...");
    Golden(backup, "network_backup");
    // No name, and a name with "/", are refused.
    ASSERT_TRUE(WaitActive("Backup..."));
    ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);
    Answer("", "Please type a name for the backup.", "OK");
    EXPECT_TRUE(Shown("Backup..."));
    Type(backup, "Backup to", "../x");
    ASSERT_TRUE(WaitActive("Backup..."));
    ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);
    Answer("", "A backup name cannot hold \"/\".", "OK");
    EXPECT_TRUE(Shown("Backup..."));
    Type(backup, "Backup to", "home");
    ASSERT_TRUE(WaitActive("Backup..."));
    ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);
    EXPECT_TRUE(Gone("Backup..."));
    std::string folder = std::filesystem::path(_netconfig_path()).parent_path();
    EXPECT_TRUE(std::filesystem::exists(folder + "/network.home"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/x"));

    // A backup that cannot be written says so and keeps the window open.
    std::filesystem::create_directory(folder + "/network.blocked");
    Click(fMain, "Backup...");
    backup = Wait("Backup...");
    Type(backup, "Backup to", "blocked");
    ASSERT_TRUE(WaitActive("Backup..."));
    ASSERT_EQ(fControl.PressKey(kEnterKey), Y_OK);
    Answer("Save failed", "Unable to save file", "OK");
    EXPECT_TRUE(Shown("Backup..."));
    ASSERT_EQ(fControl.Activate(backup), Y_OK);
    ASSERT_TRUE(WaitActive("Backup..."));
    ASSERT_EQ(fControl.PressKey(kEscapeKey), Y_OK);
    EXPECT_TRUE(Gone("Backup..."));
    std::filesystem::remove(folder + "/network.blocked");

    // The office backup holds the unsaved host name.
    Type(fMain, "Hostname", "office-box");
    EXPECT_TRUE(WaitEnabled("Save", true));
    Click(fMain, "Backup...");
    backup = Wait("Backup...");
    Type(backup, "Backup to", "office");
    Click(backup, "Backup");
    EXPECT_TRUE(Gone("Backup..."));

    // Revert shows the file again.
    Click(fMain, "Revert");
    EXPECT_TRUE(WaitView(fMain, "Hostname", [](const ViewInfo& v) { return v.text == "box"; }));
    EXPECT_TRUE(WaitEnabled("Save", false));

    // Restoring office makes Save and Revert available.
    Click(fMain, "Restore...");
    WindowInfo restore = Wait("Restore...");
    std::string lines;
    for (const ViewInfo& v : Views(restore))
        if (v.className == "YListView")
            lines = v.text;
    std::set<std::string> names;
    for (size_t at = 0, next; at <= lines.size(); at = next + 1) {
        next = lines.find('\n', at);
        if (next == std::string::npos)
            next = lines.size();
        names.insert(lines.substr(at, next - at));
    }
    EXPECT_EQ(names, (std::set<std::string>{"home", "office"}));
    if (lines.rfind("office", 0) != 0) {
        ASSERT_TRUE(WaitActive("Restore..."));
        ASSERT_EQ(fControl.PressKey(kDownKey), Y_OK);
    }
    Click(restore, "Restore");
    EXPECT_TRUE(Gone("Restore..."));
    EXPECT_TRUE(WaitView(fMain, "Hostname", [](const ViewInfo& v) { return v.text == "office-box"; }));
    EXPECT_TRUE(WaitEnabled("Save", true));
    EXPECT_TRUE(WaitEnabled("Revert", true));
    Click(fMain, "Revert");
    EXPECT_TRUE(WaitView(fMain, "Hostname", [](const ViewInfo& v) { return v.text == "box"; }));
    EXPECT_TRUE(WaitEnabled("Save", false));

    // Deleted with the Delete key, then the button.
    Click(fMain, "Delete...");
    WindowInfo remove = Wait("Delete...");
    ASSERT_TRUE(WaitActive("Delete..."));
    ASSERT_EQ(fControl.PressKey(kDeleteKey), Y_OK);
    EXPECT_TRUE(wait_until([&] {
        return std::filesystem::exists(folder + "/network.home") != std::filesystem::exists(folder + "/network.office");
    }, kWait));
    Click(remove, "Delete");
    EXPECT_TRUE(wait_until([&] {
        return !std::filesystem::exists(folder + "/network.home") && !std::filesystem::exists(folder + "/network.office");
    }, kWait));
    Click(remove, "Done");
    EXPECT_TRUE(Gone("Delete..."));
}

TEST_F(NetworkWindowTest, SaveRestartsTheNetServer)
{
    WriteSettings(kOneInterface);
    Start();
    // Restart Networking cannot be chosen while changes are unsaved.
    Type(fMain, "Hostname", "restarted");
    EXPECT_TRUE(WaitEnabled("Restart Networking", false));
    thread_id before = find_thread("socket server");
    thread_info info;
    ASSERT_EQ(get_thread_info(before, &info), Y_OK);
    team_id first = info.team;
    Click(fMain, "Save");
    Answer("Save ok", "Saved. Restart networking?", "Restart");
    EXPECT_EQ(FileValue("GLOBAL", "HOSTNAME"), "restarted");
    team_id second = -1;
    EXPECT_TRUE(wait_until([&] {
        thread_id t = find_thread("socket server");
        if (t < 0 || get_thread_info(t, &info) != Y_OK || info.team == first)
            return false;
        second = info.team;
        return true;
    }, 60000000));
    EXPECT_TRUE(WaitEnabled("Restart Networking", true));

    // With nothing changed it asks first.
    Click(fMain, "Restart Networking");
    Answer("restart", "Really restart networking?", "Don't Restart");
    // The suite goes on with a server of its own, started once the killed
    // one has ended: the registrar turns away a second instance while the
    // first still runs.
    if (second >= 0) {
        ASSERT_EQ(kill_team(second), Y_OK);
        ASSERT_EQ(wait_team(second, kWait), Y_OK);
    }
    ASSERT_EQ(sServices->StartNetServer(), Y_OK);
}

// The card wired to a namespace of the test's own, where the net server
// brings its interfaces up.
class NetworkCardTest : public NetworkWindowTest {
protected:
    static void SetUpTestSuite()
    {
        sPeer = new NetNamespace;
        sServer = new NetNamespace;
        ASSERT_NO_FATAL_FAILURE(install_card(*sPeer, *sServer, ""));
        ASSERT_TRUE(install_net_add_on("ether503"));
        sServices = new Services;
        ASSERT_EQ(sServices->StartDisplay("640x480"), Y_OK);
        ASSERT_EQ(sServices->StartRegistrar(), Y_OK);
        ASSERT_EQ(sServices->StartNetServer(sServer->Name()), Y_OK);
    }
    static void TearDownTestSuite()
    {
        NetworkWindowTest::TearDownTestSuite();
        delete sServer;
        delete sPeer;
    }
    static NetNamespace* sPeer;
    static NetNamespace* sServer;
};

NetNamespace* NetworkCardTest::sPeer = nullptr;
NetNamespace* NetworkCardTest::sServer = nullptr;

TEST_F(NetworkCardTest, TheCardWindowSetsWhatTheRestartedServerUses)
{
    Start();
    Click(fMain, "Add Interface...");
    WindowInfo chooser = WaitHolding("", [](const ViewInfo& v) { return v.name == "Add"; });
    ASSERT_TRUE(WaitActive(""));
    ASSERT_EQ(fControl.PressKey(kDownKey), Y_OK);
    EXPECT_TRUE(WaitList(chooser, [](const ViewInfo& v) { return v.value == "1"; }));
    Click(chooser, "Add");
    WindowInfo editor = WaitHolding(kEtherName, [](const ViewInfo& v) { return v.name == "IP address"; });
    Type(editor, "IP address", "10.0.0.7");
    Click(editor, "Device Configuration...");

    // Cancel writes nothing.
    WindowInfo card = WaitHolding(kEtherName, [](const ViewInfo& v) { return v.name == "Port"; });
    EXPECT_EQ(View(card, "Port").text, "300");
    EXPECT_EQ(View(card, "IRQ").text, "5");
    Golden(card, "ether2000_card");
    Click(card, "Cancel");
    EXPECT_TRUE(WaitClosed(card));

    card = {};
    Click(editor, "Device Configuration...");
    card = WaitHolding(kEtherName, [](const ViewInfo& v) { return v.name == "Port"; });
    Pick(card, "Port", "port", "280");
    EXPECT_TRUE(WaitView(card, "Port", [](const ViewInfo& v) { return v.text == "280"; }));
    Pick(card, "IRQ", "irq", "10");
    EXPECT_TRUE(WaitView(card, "IRQ", [](const ViewInfo& v) { return v.text == "10"; }));
    Click(card, "Set");
    EXPECT_TRUE(WaitClosed(card));
    Click(editor, "Set");
    EXPECT_TRUE(WaitLines(std::string("10.0.0.7 -> ") + kEtherName, "0"));

    thread_id before = find_thread("socket server");
    thread_info info;
    ASSERT_EQ(get_thread_info(before, &info), Y_OK);
    team_id first = info.team;
    Click(fMain, "Save");
    Answer("Save ok", "Saved. Restart networking?", "Restart");
    EXPECT_EQ(FileValue("interface0", "DEVICEPORT"), "280");
    EXPECT_EQ(FileValue("interface0", "DEVICEIRQ"), "10");
    EXPECT_EQ(FileValue("interface0", "IPADDRESS"), "10.0.0.7");
    team_id second = -1;
    EXPECT_TRUE(wait_until([&] {
        thread_id t = find_thread("socket server");
        if (t < 0 || get_thread_info(t, &info) != Y_OK || info.team == first)
            return false;
        second = info.team;
        return true;
    }, 60000000));
    // The restarted server opened the card with the chosen port and line.
    std::string shown;
    EXPECT_TRUE(wait_until([&] {
        shown = run_command("'" + bin_path("hwctl") + "' info /dev/net/ether");
        return shown.find("init_port=280") != std::string::npos && shown.find("init_irq=10") != std::string::npos;
    }, kWait)) << shown;
    if (second >= 0)
        kill_team(second);
}
