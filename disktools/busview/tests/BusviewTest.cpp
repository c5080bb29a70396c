// Busview: the decoding of INQUIRY fields as a table, and the program as a
// person uses it, across processes in the headless display server, over
// the SCSI probe device of a machine described by the test.

#include "BusviewProbe.h"

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include "ground/DeviceDriver.h"
#include <testing/LabelFits.h>
#include "testing/Goldens.h"

#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;

TEST(BusviewFields, InquiryFieldsAreCleanedForShowing)
{
    const struct {
        std::string field;
        std::string shown;
    } cases[] = {
        {"  ACME  ", "ACME"},
        {"        ", ""},
        {"A       ", "A"},
        {"AC\tME   ", "ACME"},
        {"TAPE 9000       ", "TAPE 9000"},
        {std::string("\x01 X\xE9Y  ", 7), "X\xE9Y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(busview::CleanField(reinterpret_cast<const uint8*>(c.field.data()), c.field.size()), c.shown);
    }
    const std::map<int, std::string> types = {{0, "DISK"}, {1, "TAPE"}, {3, "CPU"}, {5, "ROM"}, {9, "LAN"}, {14, "14"}};
    for (const auto& [type, name] : types)
        EXPECT_EQ(busview::DeviceTypeName(type), name);
}

class BusviewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test describes the buses it needs and finds the probe
        // driver as installed: nothing is left from the tests before it in
        // the same process.
        remove_machine_devices({"scsibus", "scsi"});
        for (const char* setting : {"version", "open_fail"})
            ASSERT_EQ(set_device_setting("/dev/busview", setting, ""), Y_OK);
        ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK);
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    // A machine with a 16-bit bus 0 (adapter at 7, a disk at 3 with units 0
    // and 1, and a unit 3 that the scan never reaches), an 8-bit bus 1 with a
    // tape and a 32-bit bus 2.
    static void DescribeMachine()
    {
        add_machine_devices(
            "scsibus wide bus=0 initiator=7 width=16 sim_vendor=Verdan hba_vendor=Adaptec family=AIC type=7880\n"
            "scsibus narrow bus=1 initiator=7 width=8\n"
            "scsibus widest bus=2 initiator=0 width=32 sim_vendor=Verdan hba_vendor=Qlogic family=ISP type=1080\n"
            "scsi disk3 bus=0 id=3 lun=0 type=0 vendor=\"  SEAG  \" product=\"ST-157N\" revision=1.2\n"
            "scsi disk3b bus=0 id=3 lun=1 type=0 vendor=SEAG product=\"ST-157N SECOND\" revision=1.2\n"
            "scsi disk3d bus=0 id=3 lun=3 type=0 vendor=SEAG product=\"NEVER SHOWN\" revision=1.2\n"
            "scsi tape bus=1 id=4 lun=0 type=1 vendor=ACME product=\"TAPE 9000\" revision=2.1\n"
            "scsi scanner bus=2 id=20 lun=0 type=14 vendor=ACME product=SCAN revision=1\n");
    }

    void Start()
    {
        fTeam = start_team(bin_path("Busview"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Busview", kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
    }

    std::vector<ViewInfo> Views()
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts);
        return views;
    }
    // The rows of the list inside the list box of that name ("path",
    // "device", "lun"), and the selected rows.
    std::string Rows(const char* box, std::string* selected = nullptr)
    {
        std::string current;
        for (const ViewInfo& v : Views()) {
            if (v.className == "TItem")
                current = v.name;
            else if (v.className == "TList" && current == box) {
                if (selected != nullptr)
                    *selected = v.value;
                return v.text;
            }
        }
        return "?";
    }
    bool RowsAre(const char* box, const std::string& rows)
    {
        return wait_until([&] { return Rows(box) == rows; }, kWait);
    }
    ViewInfo View(const char* name)
    {
        for (const ViewInfo& v : Views())
            if (v.name == name)
                return v;
        return ViewInfo();
    }
    YPoint Centre(const ViewInfo& v) const
    {
        return YPoint(fWindow.frame.left + (v.frame.left + v.frame.right) / 2,
            fWindow.frame.top + (v.frame.top + v.frame.bottom) / 2);
    }
    // Clicks row `row` of a list box's list.
    void ClickRow(const char* box, int row)
    {
        std::string current;
        for (const ViewInfo& v : Views()) {
            if (v.className == "TItem")
                current = v.name;
            else if (v.className == "TList" && current == box) {
                // Rows of the list's plain 10-point line.
                float rowHeight = 13;
                ASSERT_EQ(fControl.Click(YPoint(fWindow.frame.left + v.frame.left + 30,
                              fWindow.frame.top + v.frame.top + rowHeight * float(row) + 6)),
                    Y_OK);
                return;
            }
        }
        FAIL() << "no list " << box;
    }
    static int Inquiries(int bus, int id, int lun)
    {
        return atoi(run_command(bin_path("hwctl") + " get /dev/busview inquiries." + std::to_string(bus) + "."
            + std::to_string(id) + "." + std::to_string(lun))
                        .c_str());
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

std::string DeviceRows(int count, const std::map<int, std::string>& present)
{
    std::string rows;
    for (int i = 0; i < count; i++) {
        rows += (i > 0 ? "\n" : "") + std::to_string(i);
        auto found = present.find(i);
        if (found != present.end())
            rows += "\t" + found->second;
    }
    return rows;
}

TEST_F(BusviewTest, BusesDevicesAndUnitsAsTheDriverReportsThem)
{
    DescribeMachine();
    Start();
    // The buses, with their adapters' texts.
    EXPECT_TRUE(RowsAre("path",
        "0\tVerdan\t1.0\tAdaptec\t1.0\tAIC\t7880\n1\tVerdan\t1.0\tVerdan\t1.0\tsimulated\tSCSI-2\n"
        "2\tVerdan\t1.0\tQlogic\t1.0\tISP\t1080"))
        << Rows("path");
    // Bus 0 is 16 bits wide: 16 device rows, the disk at 3 selected, the
    // adapter itself at 7 with the version of the system it runs.
    const std::string adapter = "CPU\tYEB INC.\tAT CLONE\t1.0\n";
    std::string selected, rows;
    ASSERT_TRUE(wait_until([&] { return Rows("device", &selected).find("\n15") != std::string::npos; }, kWait));
    rows = Rows("device", &selected);
    EXPECT_EQ(rows.substr(0, rows.find("\n7\t")), DeviceRows(7, {{3, "DISK\tSEAG\tST-157N\t1.2"}}));
    EXPECT_NE(rows.find("\n7\t" + adapter), std::string::npos) << rows;
    EXPECT_EQ(selected, "3");
    // Units 0 and 1 answer; 3 is past the first that does not.
    EXPECT_TRUE(RowsAre("lun", "0\tDISK\tSEAG\tST-157N\t1.2\n1\tDISK\tSEAG\tST-157N SECOND\t1.2")) << Rows("lun");
    EXPECT_EQ(View("led_button").value, "0");

    // The 8-bit bus: 8 rows, the tape selected; the 32-bit bus: 32 rows and
    // type 14 as a number.
    ClickRow("path", 1);
    ASSERT_TRUE(wait_until([&] { return Rows("device").find("\n4\tTAPE\tACME\tTAPE 9000\t2.1") != std::string::npos; }, kWait))
        << Rows("device");
    rows = Rows("device");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 7);
    ClickRow("path", 2);
    ASSERT_TRUE(wait_until([&] { return Rows("device").find("\n20\t14\tACME\tSCAN\t1") != std::string::npos; }, kWait))
        << Rows("device");
    rows = Rows("device", &selected);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 31);
    EXPECT_EQ(selected, "20");
    EXPECT_EQ(rows.substr(0, 2 + adapter.size()), "0\t" + adapter);

    // Back on bus 0, the disk goes away: Update falls back to the adapter,
    // and Flash LED is off.
    ClickRow("path", 0);
    ASSERT_TRUE(wait_until([&] { return Rows("device", &selected).find("\n3\tDISK") != std::string::npos && selected == "3"; }, kWait));
    add_machine_devices("scsi disk3 bus=9 id=3 lun=0 type=0\nscsi disk3b bus=9 id=3 lun=1 type=0\n");
    ASSERT_EQ(fControl.Click(Centre(View("update_button"))), Y_OK);
    ASSERT_TRUE(wait_until([&] { return Rows("device", &selected).find("\n3\n") != std::string::npos && selected == "7"; }, kWait))
        << Rows("device");
    EXPECT_TRUE(wait_until([&] { return View("led_button").value == "0"; }, kWait));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    status_t exitValue = -1;
    EXPECT_EQ(wait_team(fTeam, kWait, &exitValue), Y_OK);
    fTeam = -1;
}

TEST_F(BusviewTest, FlashLEDSendsCommandsWhileFIsHeldAndOptionMakesUpdateABusReset)
{
    DescribeMachine();
    Start();
    ASSERT_TRUE(RowsAre("lun", "0\tDISK\tSEAG\tST-157N\t1.2\n1\tDISK\tSEAG\tST-157N SECOND\t1.2"));
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    // The unit list focused (two Tabs): the flash stays on the selected unit.
    ASSERT_EQ(fControl.PressKey(0x26), Y_OK);   // Tab
    ASSERT_EQ(fControl.PressKey(0x26), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    const int before = Inquiries(0, 3, 0), otherBefore = Inquiries(0, 3, 1);
    const uint32 kF = 0x3f;   // the key that types "f"
    ASSERT_EQ(fControl.Key(kF, true), Y_OK);
    EXPECT_TRUE(wait_until([&] { return Inquiries(0, 3, 0) >= before + 3; }, kWait));
    ASSERT_EQ(fControl.Key(kF, false), Y_OK);
    // Once the window answers again the flashing has ended.
    ASSERT_EQ(fControl.Sync(fWindow, kWait), Y_OK);
    const int after = Inquiries(0, 3, 0);
    ASSERT_EQ(fControl.Sync(fWindow, kWait), Y_OK);
    EXPECT_EQ(Inquiries(0, 3, 0), after);
    EXPECT_EQ(Inquiries(0, 3, 1), otherBefore);

    // Option held: the Update button reads "Bus Reset" and "b" resets the bus.
    ASSERT_EQ(fControl.HoldModifiers(Y_OPTION_KEY, true), Y_OK);
    EXPECT_TRUE(wait_until([&] { return View("update_button").label == "Bus Reset"; }, kWait));
    ASSERT_EQ(fControl.PressKey(0x50, Y_OPTION_KEY), Y_OK);
    EXPECT_TRUE(wait_until([&] { return run_command(bin_path("hwctl") + " get /dev/busview resets_bus0") == "1\n"; }, kWait))
        << run_command(bin_path("hwctl") + " get /dev/busview resets_bus0");
    ASSERT_EQ(fControl.HoldModifiers(Y_OPTION_KEY, false), Y_OK);
    EXPECT_TRUE(wait_until([&] { return View("update_button").label == "Update"; }, kWait));
}

TEST_F(BusviewTest, TheDriverMissingTooOldOrWithoutBusesIsAnAlert)
{
    const struct {
        const char* setting;
        const char* machine;
        const char* text;
    } cases[] = {
        // A machine without a bus first: the ones after have one.
        {"version 4", "", "Sorry, there are no SCSI devices installed on this machine."},
        {"open_fail on", "scsibus wide bus=0\n", "The 'busview' driver needs to be installed"},
        {"version 3", "scsibus wide bus=0\n", "A newer version of the 'busview' driver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        run_command(bin_path("hwctl") + " set /dev/busview open_fail off");
        run_command(bin_path("hwctl") + " set /dev/busview " + c.setting);
        if (c.machine[0] != '\0')
            add_machine_devices(c.machine);
        team_id team = start_team(bin_path("Busview"));
        ASSERT_GE(team, 0);
        // Its OK ends the program; no window opens.
        ASSERT_TRUE(answer_alert(fControl, c.text, "OK", kWait));
        std::vector<WindowInfo> all;
        fControl.ListWindows(&all);
        for (const WindowInfo& w : all)
            EXPECT_NE(w.title, "Busview") << "no window opens";
        status_t exitValue = -1;
        EXPECT_EQ(wait_team(team, kWait, &exitValue), Y_OK) << run_command("ps -eo pid,stat,args | grep -i busvie[w]");
        stop_team(team);
    }
}

TEST_F(BusviewTest, TheSettingsFileKeepsThePlaceAndTheColumns)
{
    DescribeMachine();
    const std::string path = system_path("/boot/home/config/settings/Busview_prefs");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto write = [&](float x, float y) {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        float position[2] = {x, y};
        fwrite(position, sizeof position, 1, file);
        fclose(file);   // short: the columns keep their defaults
    };
    const struct {
        float x, y;
        YPoint at;
    } cases[] = {{-500, -500, YPoint(6, 25)}, {100, 120, YPoint(100, 120)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        write(c.x, c.y);
        Start();
        EXPECT_EQ(fWindow.frame.LeftTop(), c.at);
        ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        status_t exitValue = -1;
        ASSERT_EQ(wait_team(fTeam, kWait, &exitValue), Y_OK);
        fTeam = -1;
        // Written back whole at quit: the place and the 17 columns.
        std::string saved = read_file(path);
        ASSERT_EQ(saved.size(), 76u);
        float position[2];
        int32 columns[17];
        memcpy(position, saved.data(), 8);
        memcpy(columns, saved.data() + 8, 68);
        EXPECT_EQ(YPoint(position[0], position[1]), c.at);
        EXPECT_EQ(columns[0], 8);
        EXPECT_EQ(columns[6], 426);
        EXPECT_EQ(columns[16], 222);
    }
}

class BusviewLooks : public BusviewTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("", DisplayBackend::Headless, {"--screen", std::string("800x600x") + GetParam()}),
            Y_OK);
    }
};

TEST_P(BusviewLooks, TheWindow)
{
    DescribeMachine();
    Start();
    ASSERT_TRUE(RowsAre("lun", "0\tDISK\tSEAG\tST-157N\t1.2\n1\tDISK\tSEAG\tST-157N SECOND\t1.2"));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(matches_golden(fControl, fWindow.id, std::string("busview_") + GetParam(), kWait));
}

INSTANTIATE_TEST_SUITE_P(Depths, BusviewLooks, testing::Values("8", "32"));

}   // namespace
