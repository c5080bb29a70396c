// Boot across processes: yfs volumes mounted from simulated disks listed
// (an ext2 volume left out), the one that holds the boot-volume marker
// selected, the choice applied when the window closes (folders made, the
// empty marker put on the chosen volume and taken off the other), the
// settings record, a mount noticed while the window is open, and the
// window pixel for pixel at 8 and 32 bits.

#include "BootWindow.h"

#include "DisplayControl.h"
#include "PngGolden.h"

#include <FsInfo.h>

#include <ground/FindDirectory.h>
#include <ground/SystemRoot.h>

#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;

std::string scratch(const std::string& name)
{
    return scratch_path(name);
}

void install_file_systems()
{
    ASSERT_TRUE(install_system_add_ons("kernel/file_systems", "file_systems/", {"yfs", "ext2"}));
}

// An ext2 image with the label, on a new disk at `folder`, mounted with the
// file system at "/<label>".
void mount_disk(const std::string& label, const std::string& folder, const char* fs)
{
    std::string image = scratch(label + ".img");
    ASSERT_EQ(run_shell("truncate -s 8M " + image + " && mkfs.ext2 -q -F -L " + label + " " + image).status, 0);
    run_hwctl("add-disk " + image + " " + folder);
    std::filesystem::create_directories(root_path() + "/" + label);
    ASSERT_EQ(mount(fs, ("/" + label).c_str(), (folder + "/raw").c_str(), 0, nullptr, 0), Y_OK) << label;
}

std::string marker_of(const std::string& label)
{
    return map_system_path("/" + label + "/home/config/settings/" + kBootMarker);
}

void put_marker(const std::string& label)
{
    std::string path = marker_of(label);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path).close();
}

class BootTest : public testing::Test {
protected:
    static void SetUpTestSuite() { install_file_systems(); }
    void SetUp() override { ASSERT_EQ(fServices.StartDisplay("800x600"), Y_OK); }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
        for (const char* point : {"/Alpha", "/Beta", "/Other", "/Gamma"})
            unmount(point);
    }

    void Start()
    {
        fTeam = start_team(bin_path("Boot"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Boot", kWait, &fWindow), Y_OK);
    }
    ViewInfo List()
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(fWindow, &views, nullptr, DisplayControl::kWholeTexts);
        for (const ViewInfo& v : views)
            if (v.name == "list")
                return v;
        return ViewInfo();
    }
    bool ListIs(const std::string& rows, const std::string& selected)
    {
        return wait_until([&] {
            ViewInfo list = List();
            return list.text == rows && list.value == selected;
        }, kWait);
    }
    void ClickRow(int row)
    {
        ViewInfo list = List();
        ASSERT_EQ(fControl.Click(YPoint(fWindow.frame.left + list.frame.left + 40,
                      fWindow.frame.top + list.frame.top + 18 * row + 9)),
            Y_OK);
    }
    void Close()
    {
        ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        EXPECT_EQ(wait_team(fTeam, kWait), Y_OK);
        fTeam = -1;
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

}   // namespace

// The marker's volume is selected; choosing the other one and closing moves
// the marker there, making its folders; the ext2 volume is never listed.
TEST_F(BootTest, TheChosenVolumeGetsTheMarkerAndTheOthersLoseIt)
{
    mount_disk("Alpha", "/dev/disk/scsi/020", "yfs");
    mount_disk("Beta", "/dev/disk/scsi/030", "yfs");
    mount_disk("Other", "/dev/disk/scsi/040", "ext2");
    put_marker("Beta");
    put_marker("Other");
    Start();
    ASSERT_TRUE(ListIs("Alpha\nBeta", "1")) << List().text << " / " << List().value;
    ClickRow(0);
    ASSERT_TRUE(ListIs("Alpha\nBeta", "0"));
    Close();

    struct stat st;
    ASSERT_EQ(stat(marker_of("Alpha").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_NE(stat(marker_of("Beta").c_str(), &st), 0);
    // A volume Boot does not list keeps its marker.
    EXPECT_EQ(stat(marker_of("Other").c_str(), &st), 0);

    std::string settings;
    ASSERT_EQ(find_directory(Y_COMMON_SETTINGS_DIRECTORY, &settings, false), Y_OK);
    std::string record = read_file(settings + "/Boot_settings");
    ASSERT_EQ(record.size(), 10u);
    float left, top;
    int16 mode;
    memcpy(&left, record.data(), 4);
    memcpy(&top, record.data() + 4, 4);
    memcpy(&mode, record.data() + 8, 2);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(YPoint(left, top), fWindow.frame.LeftTop());
}

// Two markers: the first volume's is kept, the other one is removed when
// the window closes with nothing changed; a volume mounted while the
// window is open joins the list.
TEST_F(BootTest, TwoMarkersLeaveOneAndAMountIsNoticed)
{
    mount_disk("Alpha", "/dev/disk/scsi/020", "yfs");
    mount_disk("Beta", "/dev/disk/scsi/030", "yfs");
    put_marker("Alpha");
    put_marker("Beta");
    Start();
    ASSERT_TRUE(ListIs("Alpha\nBeta", "0"));
    mount_disk("Gamma", "/dev/disk/scsi/050", "yfs");
    ASSERT_TRUE(ListIs("Alpha\nBeta\nGamma", "0")) << List().text;
    Close();
    struct stat st;
    EXPECT_EQ(stat(marker_of("Alpha").c_str(), &st), 0);
    EXPECT_NE(stat(marker_of("Beta").c_str(), &st), 0);
    EXPECT_NE(stat(marker_of("Gamma").c_str(), &st), 0);
}

class BootLooks : public BootTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay("", DisplayBackend::Headless, {"--screen", std::string("800x600x") + GetParam()}),
            Y_OK);
    }
};

TEST_P(BootLooks, TheWindow)
{
    mount_disk("Alpha", "/dev/disk/scsi/020", "yfs");
    mount_disk("Beta", "/dev/disk/scsi/030", "yfs");
    put_marker("Beta");
    Start();
    ASSERT_TRUE(ListIs("Alpha\nBeta", "1"));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(CompareWithGolden(*screenshot_bitmap(settled_screenshot(fControl, fWindow.id, kWait)),
        std::string("boot_") + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Depths, BootLooks, testing::Values("8", "32"));
