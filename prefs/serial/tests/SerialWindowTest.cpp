// Serial's window across processes, driven with displayctl as a person
// would: the device list shown from "/etc/serialconf", jumpered devices
// added through the dialog and refused or questioned by the device rules
// (alerts answered), PnP cards of the simulated machine chosen in the
// selector, moves and deletes, the save question when the window closes,
// the files read back ("/etc/serialconf", the port table of
// "/dev/serconfig"), the start-up run republishing "/dev/ports" with bytes
// passing a republished port, and the windows pixel for pixel at 8 and 32
// bits.

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "testing/Goldens.h"

#include "ground/FileCalls.h"
#include "ground/Machine.h"
#include "ground/DeviceDriver.h"
#include "ground/SystemRoot.h"

#include <testing/Alerts.h>
#include <testing/LabelFits.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>
#include <testing/ViewClicks.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;
const char* kTitle = "Serial Configuration";
const char* kJumperedTitle = "New Jumpered Serial Device";
const char* kCardsTitle = "Available Plug-and-Play Serial Devices";
const char* kInfoTitle = "Info About Configuring Serial Devices";
const char* kDefaults = "serial1  0x3F8   4  1st built-in\nserial2  0x2F8   3  2nd built-in";

const uint32 kBackspace = 0x1e;
const uint32 kRight = 0x63;

// Two cards the selector can offer and one it lists disabled (two I/O
// ranges).
const char* kCards = "pnp modem id1=0x1234ABCD id2=0x7 name1=\"Hayes\" name2=\"ACCURA 56K\" irq=5 io=0x3E8 iolen=8"
                     " counts=1,0,1,0 serial=1\n"
                     "pnp sound id1=0x5678 id2=0x9 name1=\"Sound\" name2=\"Card\" irq=7 io=0x220 iolen=16"
                     " counts=1,1,2,0\n";

std::string serialconf()
{
    return read_file(system_path("/etc/serialconf"));
}

// The port table last handed to the serial driver, as (port, irq) pairs up
// to the last non-zero entry.
std::vector<std::pair<int, int>> port_table()
{
    std::string table = read_file(hardware_state_folder() + "/serconfig");
    std::vector<std::pair<int, int>> entries;
    if (table.size() != 200)
        return entries;
    for (size_t at = 0; at < 200; at += 4) {
        int port = uint8(table[at]) | (uint8(table[at + 1]) << 8);
        int irq = uint8(table[at + 2]) | (uint8(table[at + 3]) << 8);
        entries.emplace_back(port, irq);
    }
    while (!entries.empty() && entries.back() == std::make_pair(0, 0))
        entries.pop_back();
    return entries;
}

class SerialWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(system(("mkdir -p '" + system_path("/etc") + "'").c_str()), 0);
        unlink(system_path("/etc/serialconf").c_str());
        // Each test starts on a machine without PnP cards and without a
        // port table, whatever ran before it in this root.
        MachineDescription machine;
        ASSERT_EQ(load_machine_description(&machine), Y_OK);
        std::erase_if(machine.devices, [](const MachineDevice& d) { return d.kind == "pnp"; });
        ASSERT_EQ(save_machine_description(machine), Y_OK);
        unlink((hardware_state_folder() + "/serconfig").c_str());
        StartDisplay();
    }
    virtual void StartDisplay() { ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK); }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    void Start()
    {
        fTeam = start_team(bin_path("Serial"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow(kTitle, kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
    }
    // Waits for the team to end by itself.
    void Ended()
    {
        status_t exit = -1;
        ASSERT_EQ(wait_team(fTeam, kWait, &exit), Y_OK);
        EXPECT_EQ(exit, 0);
        fTeam = -1;
    }

    ViewInfo View(const WindowInfo& window, const char* name)
    {
        ViewInfo view;
        find_view(fControl, window, name, &view);
        return view;
    }
    std::string Rows() { return View(fWindow, "devices").text; }
    std::string Selected() { return View(fWindow, "devices").value; }
    bool RowsAre(const std::string& rows, const std::string& selected = "")
    {
        return wait_until([&] {
            ViewInfo list = View(fWindow, "devices");
            return list.text == rows && (selected.empty() || list.value == selected);
        }, kWait);
    }
    bool Enabled(const WindowInfo& window, const char* name) { return !View(window, name).disabled; }
    bool EnabledIs(const char* name, bool enabled)
    {
        return wait_until([&] { return Enabled(fWindow, name) == enabled; }, kWait);
    }
    void Click(const char* name) { click_view(fControl, fWindow, name); }
    WindowInfo Dialog(const char* title)
    {
        WindowInfo dialog;
        EXPECT_EQ(fControl.WaitForWindow(title, kWait, &dialog), Y_OK) << title;
        EXPECT_EQ(fControl.Sync(dialog), Y_OK);
        return dialog;
    }
    // Replaces the text of a field of the dialog by `text`, typed.
    void TypeInto(const WindowInfo& dialog, const char* field, const char* text)
    {
        click_view(fControl, dialog, field);
        for (int i = 0; i < 8; i++)
            ASSERT_EQ(fControl.PressKey(kRight), Y_OK);
        for (int i = 0; i < 8; i++)
            ASSERT_EQ(fControl.PressKey(kBackspace), Y_OK);
        ASSERT_EQ(fControl.Type(text), Y_OK);
        ASSERT_TRUE(wait_until([&] { return View(dialog, field).text == text; }, kWait))
            << field << ": " << View(dialog, field).text;
    }
    // Opens the jumpered-device dialog, fills it and presses Add.
    void AddJumpered(const char* irq, const char* port, const char* description)
    {
        Click("Add Jumpered Device...");
        WindowInfo dialog = Dialog(kJumperedTitle);
        TypeInto(dialog, "IRQ text", irq);
        TypeInto(dialog, "I/O Ports text", port);
        TypeInto(dialog, "Helpful Description text", description);
        click_view(fControl, dialog, "add");
        ASSERT_TRUE(wait_until([&] {
            WindowInfo gone;
            return fControl.WaitForWindow(kJumperedTitle, 0, &gone) != Y_OK;
        }, kWait));
    }
    int CountWindows(const char* title)
    {
        std::vector<WindowInfo> windows;
        fControl.ListWindows(&windows);
        int count = 0;
        for (const WindowInfo& w : windows)
            count += w.title == title && !w.hidden;
        return count;
    }
    // Whether a window showing that text comes up.
    bool Shows(const std::string& text, bigtime_t timeout = kWait)
    {
        return window_showing(fControl, text, timeout);
    }
    bool Answer(const std::string& text, const char* button) { return answer_alert(fControl, text, button, kWait); }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

}   // namespace

// Without "/etc/serialconf" the two built-in ports show as saved; a
// jumpered device typed into the dialog joins the list selected, and Save
// writes the file, warns that a reboot is needed and leaves the driver's
// table alone. The start-up run then hands the table over, the driver
// republishes the port and bytes pass it to socat at the far end.
TEST_F(SerialWindowTest, AJumperedDeviceIsSavedAndTheStartUpRunPublishesIt)
{
    ASSERT_TRUE(have_tool("socat", "socat"));
    add_machine_devices("port serial3 io=0x2E8 irq=7\n");
    Start();
    ASSERT_TRUE(RowsAre(kDefaults)) << Rows();
    EXPECT_FALSE(Enabled(fWindow, "Save"));
    EXPECT_FALSE(Enabled(fWindow, "Delete Device"));
    EXPECT_FALSE(Enabled(fWindow, "up"));
    EXPECT_FALSE(Enabled(fWindow, "down"));

    AddJumpered("7", "0x2E8", "Modem");
    ASSERT_TRUE(RowsAre(std::string(kDefaults) + "\nserial3  0x2E8   7  Modem", "2")) << Rows();
    EXPECT_TRUE(EnabledIs("Save", true));
    EXPECT_TRUE(EnabledIs("Delete Device", true));
    EXPECT_TRUE(EnabledIs("up", true));

    Click("Save");
    ASSERT_TRUE(Answer("Reboot machine before using serial devices.", "Continue"));
    Ended();
    EXPECT_EQ(serialconf(), "JMP:0x3F8:4:1st built-in\nJMP:0x2F8:3:2nd built-in\nJMP:0x2E8:7:Modem\n");
    EXPECT_TRUE(port_table().empty());

    CommandRun run = run_shell(bin_path("Serial") + " -l -a");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::pair<int, int>> table = {{0x3F8, 4}, {0x2F8, 3}, {0x2E8, 7}};
    EXPECT_EQ(port_table(), table);
    std::string listing = run_hwctl("list");
    EXPECT_NE(listing.find("/dev/ports/serial3"), std::string::npos) << listing;
    EXPECT_NE(read_file(hardware_state_folder() + "/pnp-reservations").find("7"), std::string::npos);

    int port = sys_open("/dev/ports/serial3", O_RDWR);
    ASSERT_GE(port, 0);
    ASSERT_EQ(sys_write(port, "hello", 5), 5);
    std::string far = hardware_state_folder() + "/ports/serial3";
    CommandRun got = run_shell("timeout 30 socat -u OPEN:" + far + ",raw,echo=0,readbytes=5 -");
    sys_close(port);
    EXPECT_EQ(got.output, "hello");
}

// The device rules answer through alerts: a conflicting port is refused,
// a shared interrupt asks and Cancel drops the device, Proceed keeps it;
// an empty description goes as "-".
TEST_F(SerialWindowTest, RefusalsAndQuestionsAreAnswered)
{
    Start();
    ASSERT_TRUE(RowsAre(kDefaults));
    AddJumpered("5", "0x3FF", "Clash");
    ASSERT_TRUE(Answer("Two jumpered serial devices have conflicting I/O ports.", "Sorry"));
    AddJumpered("3", "0x2E8", "Shared");
    ASSERT_TRUE(Answer("Two jumpered serial devices require the same IRQ.", "Cancel"));
    AddJumpered("5x", "0x2E8", "Bad");
    ASSERT_TRUE(Answer("5x is not a valid device IRQ.", "Sorry"));
    ASSERT_TRUE(RowsAre(kDefaults));
    EXPECT_FALSE(Enabled(fWindow, "Save"));

    AddJumpered("14", "0x2E8", "");
    ASSERT_TRUE(Answer("14 is usually an interrupt for the IDE drive.", "Proceed"));
    ASSERT_TRUE(RowsAre(std::string(kDefaults) + "\nserial3  0x2E8  14  -", "2")) << Rows();
    ASSERT_TRUE(EnabledIs("Save", true));

    // Closing with a change asks; Proceed saves.
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(Answer("Your configuration will now be saved.", "Proceed"));
    ASSERT_TRUE(Answer("Reboot machine before using serial devices.", "Continue"));
    Ended();
    EXPECT_EQ(serialconf(), "JMP:0x3F8:4:1st built-in\nJMP:0x2F8:3:2nd built-in\nJMP:0x2E8:14:-\n");
}

// Moves and deletes go through the application and come back as a new
// list; the arrows follow the selection; closing after a delete asks, and
// Cancel leaves the file as it was.
TEST_F(SerialWindowTest, MovesDeletesAndTheCancelledSaveQuestion)
{
    std::string before = "JMP:0x3F8:4:first\nJMP:0x2F8:3:second\nJMP:0x3E8:5:third\n";
    std::ofstream(system_path("/etc/serialconf")) << before;
    Start();
    std::string rows = "serial1  0x3F8   4  first\nserial2  0x2F8   3  second\nserial3  0x3E8   5  third";
    ASSERT_TRUE(RowsAre(rows)) << Rows();
    select_list_row(fControl, fWindow, "devices", "serial3  0x3E8   5  third");
    ASSERT_TRUE(EnabledIs("up", true));
    Click("up");
    ASSERT_TRUE(RowsAre("serial1  0x3F8   4  first\nserial2  0x3E8   5  third\nserial3  0x2F8   3  second", "1"))
        << Rows();
    EXPECT_TRUE(EnabledIs("Save", true));
    Click("up");
    Click("up");   // row 0: nothing happens
    ASSERT_TRUE(RowsAre("serial1  0x3E8   5  third\nserial2  0x3F8   4  first\nserial3  0x2F8   3  second", "0"))
        << Rows();
    Click("down");
    Click("down");
    Click("down");   // the last row stays last
    ASSERT_TRUE(RowsAre("serial1  0x3F8   4  first\nserial2  0x2F8   3  second\nserial3  0x3E8   5  third", "2"))
        << Rows();
    // Back in the saved order: nothing to save.
    EXPECT_TRUE(EnabledIs("Save", false));

    Click("Delete Device");
    ASSERT_TRUE(RowsAre("serial1  0x3F8   4  first\nserial2  0x2F8   3  second")) << Rows();
    EXPECT_TRUE(EnabledIs("Delete Device", false));
    EXPECT_TRUE(EnabledIs("Save", true));
    // Escape answers the question with Cancel.
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(window_showing(fControl, "Your configuration will now be saved.", kWait, true));
    ASSERT_EQ(fControl.PressKey(0x01 /* Escape */), Y_OK);
    Ended();
    EXPECT_EQ(serialconf(), before);
}

// A syntax error in the file is reported and the defaults shown, ready to
// be saved; "Use Default Configuration" restores them after a delete.
TEST_F(SerialWindowTest, ABrokenFileFallsBackToTheDefaults)
{
    std::ofstream(system_path("/etc/serialconf")) << "JMP:0x3F8:4:first\nnonsense\n";
    fTeam = start_team(bin_path("Serial"));
    ASSERT_GE(fTeam, 0);
    ASSERT_TRUE(Answer("Syntax error in /etc/serialconf, line 2.", "Sorry"));
    ASSERT_EQ(fControl.WaitForWindow(kTitle, kWait, &fWindow), Y_OK);
    ASSERT_TRUE(RowsAre(kDefaults)) << Rows();
    EXPECT_TRUE(EnabledIs("Save", true));
    select_list_row(fControl, fWindow, "devices", "serial1  0x3F8   4  1st built-in");
    Click("Delete Device");
    ASSERT_TRUE(RowsAre("serial1  0x2F8   3  2nd built-in"));
    Click("Use Default Configuration");
    ASSERT_TRUE(RowsAre(kDefaults));
    Click("Save");
    ASSERT_TRUE(Answer("Reboot machine before using serial devices.", "Continue"));
    Ended();
    EXPECT_EQ(serialconf(), "JMP:0x3F8:4:1st built-in\nJMP:0x2F8:3:2nd built-in\n");
}

// The machine's PnP cards are listed, the one with two I/O ranges
// disabled; the chosen card joins the list, a second copy of it is
// refused, and saving the saved list plus the card applies the table at
// once: the card's port shows in "/dev/ports".
TEST_F(SerialWindowTest, APnPCardIsChosenAndAppliedWithoutAReboot)
{
    add_machine_devices(kCards);
    Start();
    ASSERT_TRUE(RowsAre(kDefaults));
    Click("Add Plug-and-Play Device...");
    WindowInfo selector = Dialog(kCardsTitle);
    ASSERT_TRUE(wait_until([&] {
        return View(selector, "cards").text == " 0x3E8   5  Hayes / ACCURA 56K\n 0x220   7  Sound / Card";
    }, kWait)) << View(selector, "cards").text;
    EXPECT_FALSE(Enabled(selector, "add"));
    // Asking again brings the open selector to the front: still one.
    Click("Add Plug-and-Play Device...");
    snooze(300000);
    EXPECT_EQ(CountWindows(kCardsTitle), 1);
    select_list_row(fControl, selector, "cards", " 0x3E8   5  Hayes / ACCURA 56K");
    ASSERT_TRUE(wait_until([&] { return Enabled(selector, "add"); }, kWait));
    click_view(fControl, selector, "add");
    ASSERT_TRUE(RowsAre(std::string(kDefaults) + "\nserial3  ---PnP---  Hayes / ACCURA 56K", "2")) << Rows();

    // A double click on the row adds it too; a second copy of the one card
    // is refused.
    Click("Add Plug-and-Play Device...");
    selector = Dialog(kCardsTitle);
    ViewInfo cards = View(selector, "cards");
    ASSERT_EQ(fControl.Activate(selector), Y_OK);
    ASSERT_EQ(fControl.Click(YPoint(selector.frame.left + cards.frame.left + 40, selector.frame.top + cards.frame.top + 6),
                  1, 2),
        Y_OK);
    ASSERT_TRUE(Answer("This card is already configured.", "Sorry"));
    EXPECT_EQ(CountWindows(kCardsTitle), 0);

    Click("Save");
    ASSERT_TRUE(Answer("PnP hardware is ready for use (no need to reboot).", "Continue"));
    Ended();
    EXPECT_EQ(serialconf(),
        "JMP:0x3F8:4:1st built-in\nJMP:0x2F8:3:2nd built-in\nPNP:0x1234ABCD:0x7:Hayes / ACCURA 56K\n");
    std::vector<std::pair<int, int>> table = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 5}};
    EXPECT_EQ(port_table(), table);
    std::string listing = run_hwctl("list");
    EXPECT_NE(listing.find("/dev/ports/serial3"), std::string::npos) << listing;
}

// The number fields take only hexadecimal digits and x; the IRQ arrows
// write formatted values, page by 10 and stay within 0-15; the info
// window opens once.
TEST_F(SerialWindowTest, TheFieldsAndTheInfoWindow)
{
    Start();
    // A machine without PnP cards: the selector opens empty, Add disabled.
    Click("Add Plug-and-Play Device...");
    WindowInfo selector = Dialog(kCardsTitle);
    EXPECT_EQ(View(selector, "cards").text, "");
    EXPECT_FALSE(Enabled(selector, "add"));
    ASSERT_EQ(fControl.Close(selector), Y_OK);

    Click("Add Jumpered Device...");
    WindowInfo dialog = Dialog(kJumperedTitle);
    EXPECT_EQ(View(dialog, "IRQ text").text, " 5");
    EXPECT_EQ(View(dialog, "I/O Ports text").text, "0x3E8");
    TypeInto(dialog, "I/O Ports text", "0x2f8");
    ASSERT_EQ(fControl.Type("gq-Xz9"), Y_OK);
    ASSERT_TRUE(wait_until([&] { return View(dialog, "I/O Ports text").text == "0x2f8X9"; }, kWait))
        << View(dialog, "I/O Ports text").text;

    // A click in the bar's trough to the right pages up by 10, twice stops at 15.
    ViewInfo bar = View(dialog, "IRQ arrows");
    YPoint right(dialog.frame.left + bar.frame.right - 30, dialog.frame.top + (bar.frame.top + bar.frame.bottom) / 2);
    ASSERT_EQ(fControl.Click(right), Y_OK);
    ASSERT_TRUE(wait_until([&] { return View(dialog, "IRQ text").text == " 15"; }, kWait))
        << View(dialog, "IRQ text").text;
    ASSERT_EQ(fControl.Click(right), Y_OK);
    snooze(300000);
    EXPECT_EQ(View(dialog, "IRQ text").text, " 15");
    // The arrow at the left end steps down by one.
    ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + bar.frame.left + 6, right.y)), Y_OK);
    ASSERT_TRUE(wait_until([&] { return View(dialog, "IRQ text").text == " 14"; }, kWait))
        << View(dialog, "IRQ text").text;
    ASSERT_EQ(fControl.Close(dialog), Y_OK);
    // Gone before it is asked for again: a dialog of the same title still
    // closing would be taken for the new one.
    ASSERT_TRUE(window_gone(fControl, dialog, kWait));

    // Asking twice brings the open dialog to the front; Tab moves from
    // field to field and Enter presses Add.
    Click("Add Jumpered Device...");
    dialog = Dialog(kJumperedTitle);
    Click("Add Jumpered Device...");
    snooze(300000);
    EXPECT_EQ(CountWindows(kJumperedTitle), 1);
    click_view(fControl, dialog, "IRQ text");
    ASSERT_EQ(fControl.PressKey(0x26 /* Tab */), Y_OK);
    ASSERT_EQ(fControl.Type("1"), Y_OK);
    ASSERT_TRUE(wait_until([&] {
        std::string port = View(dialog, "I/O Ports text").text;
        return port != "0x3E8" && port.find('1') != std::string::npos;
    }, kWait)) << View(dialog, "I/O Ports text").text;
    EXPECT_EQ(View(dialog, "IRQ text").text, " 5");
    std::string port = View(dialog, "I/O Ports text").text;
    ASSERT_EQ(fControl.PressKey(0x47 /* Enter */), Y_OK);
    // The typed digit joins the port's text, which goes as typed.
    ASSERT_EQ(port, "0x3E81");
    ASSERT_TRUE(RowsAre(std::string(kDefaults) + "\nserial3  0x3E81   5  -", "2")) << Rows();
    EXPECT_EQ(CountWindows(kJumperedTitle), 0);

    Click("info");
    WindowInfo info = Dialog(kInfoTitle);
    std::string help = View(info, "help").text;
    size_t at = 0;
    for (const char* heading : {"Platforms", "Plug-and-Play Cards", "Jumpered Cards", "Problems", "Serial Mouse Users"}) {
        size_t found = help.find(heading, at);
        EXPECT_NE(found, std::string::npos) << heading;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_NE(help.find("/dev/ports/serial1"), std::string::npos);
    EXPECT_EQ(help.find('Z'), std::string::npos);
    Click("info");
    snooze(300000);
    EXPECT_EQ(CountWindows(kInfoTitle), 1);

    // Closing a dialog sends nothing: only the added device is asked about.
    ASSERT_EQ(fControl.Close(info), Y_OK);
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(Answer("Your configuration will now be saved.", "Cancel"));
    Ended();
    EXPECT_EQ(serialconf(), "");
}

// The IRQ bar's knob, pressed and dragged by the pointer: to the left end
// it shows " 0", then moving right it shows every value from 0 to 15 in
// turn, each with its leading blank, and stays on 15 past the end and
// after the release.
TEST_F(SerialWindowTest, TheIrqKnobDraggedShowsEveryValue)
{
    Start();
    Click("Add Jumpered Device...");
    WindowInfo dialog = Dialog(kJumperedTitle);
    ASSERT_EQ(View(dialog, "IRQ text").text, " 5");
    ViewInfo bar = View(dialog, "IRQ arrows");
    YRect onScreen = bar.frame.OffsetByCopy(dialog.frame.left, dialog.frame.top);
    const float y = std::round((onScreen.top + onScreen.bottom) / 2);
    // The knob: the lighter run across the trough's middle row, between
    // the two pairs of arrows (as wide as the bar is high).
    Screenshot shot;
    ASSERT_EQ(fControl.TakeScreenshot(-1, &shot), Y_OK);
    const float arrows = 2 * (onScreen.Height() + 1);
    auto brightness = [&](int32 x) {
        const uint8* p = shot.pixels.data() + (size_t(y) * shot.width + x) * 4;
        return int(p[0]) + p[1] + p[2];
    };
    int32 trough = brightness(int32(onScreen.left + arrows + 2));
    int32 first = -1, last = -1;
    for (int32 x = int32(onScreen.left + arrows); x <= int32(onScreen.right - arrows); x++) {
        if (brightness(x) > trough) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    ASSERT_GE(first, 0) << "no knob on the bar";
    YPoint knob((first + last) / 2.0f, y);

    auto irq = [&] {
        EXPECT_EQ(fControl.Sync(dialog), Y_OK);
        return View(dialog, "IRQ text").text;
    };
    ASSERT_EQ(fControl.SetButtons(knob, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    for (float x = knob.x; x > onScreen.left - 20; x -= 4)
        ASSERT_EQ(fControl.SetButtons(YPoint(x, y), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
    ASSERT_EQ(irq(), " 0");
    std::vector<std::string> seen = {" 0"};
    for (float x = onScreen.left - 20; x < onScreen.right + 20; x += 3) {
        ASSERT_EQ(fControl.SetButtons(YPoint(x, y), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        std::string now = irq();
        if (now != seen.back())
            seen.push_back(now);
    }
    std::vector<std::string> every;
    for (int value = 0; value <= 15; value++)
        every.push_back(" " + std::to_string(value));
    EXPECT_EQ(seen, every);
    ASSERT_EQ(fControl.SetButtons(YPoint(onScreen.right + 20, y), 0), Y_OK);
    EXPECT_EQ(irq(), " 15");
    ASSERT_EQ(fControl.Close(dialog), Y_OK);
}

// The command line: a bad argument shows the usage alert and quits; the
// start-up run asks for two seconds (Cancel applies nothing) and reports a
// broken file in an alert of its own before it fails; -a alone still opens
// the window and reports in alerts; another platform shows nothing.
TEST_F(SerialWindowTest, TheCommandLineAndTheStartUpRun)
{
    auto run = [&](const std::vector<std::string>& args) {
        fTeam = start_team(bin_path("Serial"), args);
        ASSERT_GE(fTeam, 0);
    };
    auto ended = [&](status_t expected) {
        status_t exit = -1;
        ASSERT_EQ(wait_team(fTeam, kWait, &exit), Y_OK);
        EXPECT_EQ(exit, expected);
        fTeam = -1;
    };
    for (const char* bad : {"x", "-q"}) {
        SCOPED_TRACE(bad);
        run({bad});
        ASSERT_TRUE(Answer("usage: Serial [ -l ] [ -a ]", "Exit"));
        ended(0);
    }

    // No file: the question closes by itself and nothing is applied.
    run({"-l"});
    ASSERT_TRUE(Shows("Initializing Serial Devices..."));
    ended(0);
    EXPECT_TRUE(port_table().empty());

    std::ofstream(system_path("/etc/serialconf")) << "JMP:0x3F8:4:first\n";
    run({"-l"});
    ASSERT_TRUE(Answer("Initializing Serial Devices...", "Cancel"));
    ended(0);
    EXPECT_TRUE(port_table().empty());

    std::ofstream(system_path("/etc/serialconf"), std::ios::trunc) << "JMP:0x3F8:4:first\nbroken\n";
    run({"-l"});
    ASSERT_TRUE(Answer("Syntax error in /etc/serialconf, line 2.", "Exit"));
    ended(1);
    EXPECT_TRUE(port_table().empty());

    // Unanswered, the question and the error alert close by themselves.
    run({"-l"});
    ASSERT_TRUE(Shows("Syntax error in /etc/serialconf, line 2."));
    status_t exit = -1;
    ASSERT_EQ(wait_team(fTeam, 60000000, &exit), Y_OK);
    EXPECT_EQ(exit, 1);
    fTeam = -1;

    run({"-a"});
    ASSERT_TRUE(Answer("Syntax error in /etc/serialconf, line 2.", "Sorry"));
    ASSERT_EQ(fControl.WaitForWindow(kTitle, kWait, &fWindow), Y_OK);
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_TRUE(Answer("Your configuration will now be saved.", "Cancel"));
    ended(0);

    add_machine_devices("machine verdan platform=1\n");
    CommandRun other = run_shell(bin_path("Serial"));
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.output, "");
    EXPECT_EQ(CountWindows(kTitle), 0);
    add_machine_devices("machine verdan platform=2\n");
}

// Every opening of a dialog takes two nodes of the process's table, whose
// ids are never reused. Once it is used up the window says so instead of
// opening a dialog that could not answer, and goes on working.
TEST_F(SerialWindowTest, DialogsOpenedUntilTheNodeTableIsUsedUp)
{
    Start();
    ASSERT_TRUE(RowsAre(kDefaults));
    int opened = 0;
    bool refused = false;
    for (int attempt = 0; attempt < 200 && !refused; attempt++) {
        Click("info");
        WindowInfo info;
        // A click that comes before the window learnt of the last dialog's
        // end only asks for it to come to the front: click again.
        bool shown = wait_until([&] {
            refused = refused || Shows("Out of memory.", 0);
            return refused || fControl.WaitForWindow(kInfoTitle, 0, &info) == Y_OK;
        }, 2000000);
        if (!shown || refused)
            continue;
        opened++;
        ASSERT_EQ(fControl.Close(info), Y_OK);
        ASSERT_TRUE(wait_until([&] { return CountWindows(kInfoTitle) == 0; }, kWait));
    }
    ASSERT_TRUE(refused);
    EXPECT_GE(opened, 40);
    EXPECT_LT(opened, 50);
    ASSERT_TRUE(Answer("Out of memory.", "Sorry"));
    EXPECT_EQ(CountWindows(kInfoTitle), 0);

    // The window's own requests still reach the application.
    select_list_row(fControl, fWindow, "devices", "serial1  0x3F8   4  1st built-in");
    Click("Delete Device");
    ASSERT_TRUE(RowsAre("serial1  0x2F8   3  2nd built-in"));
    Click("Save");
    ASSERT_TRUE(Answer("Reboot machine before using serial devices.", "Continue"));
    Ended();
    EXPECT_EQ(serialconf(), "JMP:0x2F8:3:2nd built-in\n");
}

class SerialLooks : public SerialWindowTest, public testing::WithParamInterface<const char*> {
protected:
    void StartDisplay() override
    {
        ASSERT_EQ(fServices.StartDisplay("", DisplayBackend::Headless, {"--screen", std::string("800x600x") + GetParam()}),
            Y_OK);
    }
    void Golden(const WindowInfo& window, const std::string& name)
    {
        ASSERT_EQ(fControl.Sync(window), Y_OK);
        EXPECT_TRUE(matches_golden(fControl, window.id, "serial_" + name + "_" + GetParam(), kWait));
    }
};

TEST_P(SerialLooks, TheWindowAndItsDialogs)
{
    add_machine_devices(kCards);
    Start();
    ASSERT_TRUE(RowsAre(kDefaults));
    Golden(fWindow, "window");

    Click("Add Plug-and-Play Device...");
    WindowInfo selector = Dialog(kCardsTitle);
    ASSERT_TRUE(wait_until([&] { return !View(selector, "cards").text.empty(); }, kWait));
    Golden(selector, "cards");
    // The added card selected: arrows, Delete Device and Save enabled.
    select_list_row(fControl, selector, "cards", " 0x3E8   5  Hayes / ACCURA 56K");
    ASSERT_TRUE(wait_until([&] { return Enabled(selector, "add"); }, kWait));
    click_view(fControl, selector, "add");
    ASSERT_TRUE(RowsAre(std::string(kDefaults) + "\nserial3  ---PnP---  Hayes / ACCURA 56K", "2")) << Rows();
    ASSERT_TRUE(EnabledIs("Save", true));
    Golden(fWindow, "window_added");

    Click("Add Jumpered Device...");
    WindowInfo dialog = Dialog(kJumperedTitle);
    ASSERT_TRUE(wait_until([&] { return View(dialog, "IRQ text").text == " 5"; }, kWait));
    Golden(dialog, "jumpered");
    ASSERT_EQ(fControl.Close(dialog), Y_OK);

    Click("info");
    WindowInfo info = Dialog(kInfoTitle);
    Golden(info, "info");
}

INSTANTIATE_TEST_SUITE_P(Depths, SerialLooks, testing::Values("8", "32"));
