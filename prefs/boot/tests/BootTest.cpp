// Boot across processes: yfs volumes mounted from simulated disks listed
// (an ext2 volume left out), the one that holds the boot-volume marker
// selected, the choice applied when the window closes (folders made, the
// empty marker put on the chosen volume and taken off the other), the
// settings record, a mount noticed while the window is open, a volume
// dragged from the file manager selecting its partition's row, and the
// window with the drives' icons pixel for pixel at 8 and 32 bits.

#include "BootWindow.h"

#include "DisplayControl.h"
#include <testing/LabelFits.h>
#include "testing/Goldens.h"

#include <Entry.h>
#include <FsInfo.h>
#include <YMessenger.h>
#include <InterfaceDefs.h>
#include <YMessage.h>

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
void mount_disk(const std::string& label, const std::string& folder, const char* fs, const std::string& drive = "")
{
    std::string image = scratch(label + ".img");
    ASSERT_EQ(run_shell("truncate -s 8M " + image + " && mkfs.ext2 -q -F -L " + label + " " + image).status, 0);
    run_hwctl("add-disk " + image + " " + folder + " " + drive);
    std::filesystem::create_directories(root_path() + "/" + label);
    ASSERT_EQ(mount(fs, ("/" + label).c_str(), (folder + "/raw").c_str(), 0, nullptr, 0), Y_OK) << label;
}

// One disk at `folder` with two partitions, each an ext2 file system with
// its label, mounted with the file system at "/<label>".
void mount_partitions(const std::string& first, const std::string& second, const std::string& folder)
{
    std::string image = scratch(first + second + ".img");
    ASSERT_EQ(run_shell("truncate -s 24M " + image + " && printf '2048,16384,83\\n18432,,83\\n' | sfdisk -q " + image
                  + " && mkfs.ext2 -q -F -L " + first + " -E offset=" + std::to_string(2048 * 512) + " " + image + " 8192"
                  + " && mkfs.ext2 -q -F -L " + second + " -E offset=" + std::to_string(18432 * 512) + " " + image
                  + " 8192")
                  .status,
        0);
    run_hwctl("add-disk " + image + " " + folder);
    int index = 0;
    for (const std::string& label : {first, second}) {
        std::filesystem::create_directories(root_path() + "/" + label);
        std::string node = folder + "/0_" + std::to_string(index++);
        ASSERT_EQ(mount("yfs", ("/" + label).c_str(), node.c_str(), 0, nullptr, 0), Y_OK) << label;
    }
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
        for (team_id team : fOthers)
            stop_team(team);
        for (const char* point : {"/Alpha", "/Beta", "/Other", "/Gamma"})
            unmount(point);
    }

    void Start()
    {
        fTeam = start_team(bin_path("Boot"));
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Boot", kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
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

    // Drags the first entry of the file manager's window of a folder onto
    // Boot's list and lets go there once the list has seen the drag.
    void DragFirstEntryOntoTheList(const WindowInfo& folderWindow)
    {
        std::vector<ViewInfo> views;
        ASSERT_EQ(fControl.ListViews(folderWindow, &views), Y_OK);
        YPoint origin = folderWindow.frame.LeftTop();
        for (const ViewInfo& view : views)
            if (view.name == "entries")
                origin += view.frame.LeftTop();
        // The header is 18 pixels high and a row 16.
        YPoint row = origin + YPoint(60, 18 + 8);
        ASSERT_EQ(fControl.Click(folderWindow.frame.LeftTop() + YPoint(200, 8)), Y_OK);   // to the front
        // Pressed once the entry shows: its icon in the first row.
        ASSERT_TRUE(wait_until([&] {
            Screenshot shot;
            if (fControl.Sync(folderWindow) != Y_OK || fControl.TakeScreenshot(-1, &shot) != Y_OK)
                return false;
            for (int32 x = int32(origin.x) + 2; x < int32(origin.x) + 20; x++) {
                const uint8* p = shot.pixels.data() + (size_t(row.y) * shot.width + x) * 4;
                if (p[0] != 255 || p[1] != 255 || p[2] != 255)
                    return true;
            }
            return false;
        }, kWait));
        Screenshot before;
        ASSERT_EQ(fControl.TakeScreenshot(-1, &before), Y_OK);
        ASSERT_EQ(fControl.SetButtons(row, Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        for (float step = 2; step <= 10; step += 2)
            ASSERT_EQ(fControl.SetButtons(row + YPoint(step, step), Y_PRIMARY_MOUSE_BUTTON), Y_OK);
        // The entry's picture follows the pointer once the drag is under
        // way: it then shows over the empty second row.
        ASSERT_TRUE(wait_until([&] {
            return fControl.Sync(folderWindow) == Y_OK && Changed(before, row + YPoint(0, 12), 3);
        }, kWait));
        ViewInfo list = List();
        YPoint drop = fWindow.frame.LeftTop() + list.frame.LeftTop() + YPoint(60, 80);
        // The drag is under way once its picture shows over Boot's list;
        // moving on until then.
        float wiggle = 0;
        ASSERT_TRUE(wait_until([&] {
            wiggle = wiggle > 0 ? 0 : 1;
            fControl.SetButtons(drop + YPoint(wiggle, 0), Y_PRIMARY_MOUSE_BUTTON);
            return fControl.Sync(fWindow) == Y_OK && Changed(before, drop + YPoint(wiggle, 0));
        }, kWait));
        ASSERT_EQ(fControl.SetButtons(drop, 0), Y_OK);
    }
    // Whether the screen around the point differs from `before`.
    bool Changed(const Screenshot& before, YPoint where, int32 reach = 12)
    {
        Screenshot now;
        if (fControl.TakeScreenshot(-1, &now) != Y_OK || now.width != before.width)
            return false;
        for (int32 y = int32(where.y) - reach; y <= int32(where.y) + reach; y++)
            for (int32 x = int32(where.x) - 12; x <= int32(where.x) + 12; x++) {
                if (x < 0 || y < 0 || x >= now.width || y >= now.height)
                    continue;
                size_t at = (size_t(y) * now.width + x) * 4;
                if (memcmp(&now.pixels[at], &before.pixels[at], 4) != 0)
                    return true;
            }
        return false;
    }
    WindowInfo OpenFolder(const std::string& folder)
    {
        entry_ref ref;
        EXPECT_EQ(get_ref_for_path(system_path(folder).c_str(), &ref), Y_OK);
        YMessage open(Y_REFS_RECEIVED);
        open.AddRef("refs", &ref);
        YMessage reply;
        EXPECT_EQ(YMessenger("application/x-vnd.Yeb-NAVR").SendMessage(&open, &reply), Y_OK);
        WindowInfo window;
        EXPECT_EQ(fControl.WaitForWindow(folder.c_str(), kWait, &window), Y_OK);
        return window;
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
    std::vector<team_id> fOthers;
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

// Volumes dragged from the file manager (another team): one Boot does not
// list changes nothing; the second partition of a disk selects that
// partition's row, not the disk's first.
TEST_F(BootTest, ADroppedVolumeSelectsItsPartitionsRow)
{
    ASSERT_EQ(fServices.StartRegistrar(), Y_OK);
    mount_partitions("Alpha", "Beta", "/dev/disk/scsi/020");
    mount_disk("Gamma", "/dev/disk/scsi/030", "yfs");
    mount_disk("Other", "/dev/disk/scsi/040", "ext2");
    put_marker("Gamma");
    // Boot's window to the right of the file manager's.
    std::string settings;
    ASSERT_EQ(find_directory(Y_COMMON_SETTINGS_DIRECTORY, &settings, true), Y_OK);
    char record[10];
    float place[2] = {540, 300};
    int16 mode = 1;
    memcpy(record, place, 8);
    memcpy(record + 8, &mode, 2);
    std::ofstream(settings + "/Boot_settings", std::ios::binary).write(record, sizeof record);
    Start();
    ASSERT_EQ(fWindow.frame.LeftTop(), YPoint(540, 300));
    ASSERT_TRUE(ListIs("Alpha\nBeta\nGamma", "2")) << List().text << " / " << List().value;

    team_id files = start_team(bin_path("Navora"));
    ASSERT_GE(files, 0);
    fOthers.push_back(files);
    ASSERT_TRUE(wait_until([] { return YMessenger("application/x-vnd.Yeb-NAVR").IsValid(); }, kWait));

    WindowInfo other = OpenFolder("/Other");
    DragFirstEntryOntoTheList(other);
    // The drop has arrived once Boot answers after it; nothing changed.
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_TRUE(ListIs("Alpha\nBeta\nGamma", "2"));

    WindowInfo beta = OpenFolder("/Beta");
    DragFirstEntryOntoTheList(beta);
    EXPECT_TRUE(ListIs("Alpha\nBeta\nGamma", "1")) << List().value;
    Close();
    struct stat st;
    EXPECT_EQ(stat(marker_of("Beta").c_str(), &st), 0);
    EXPECT_NE(stat(marker_of("Alpha").c_str(), &st), 0);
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

// Each row with its drive's mini icon: a hard disk and a removable disk.
TEST_P(BootLooks, TheWindow)
{
    mount_disk("Alpha", "/dev/disk/scsi/020", "yfs");
    mount_disk("Beta", "/dev/disk/scsi/030", "yfs", "removable=1");
    put_marker("Beta");
    Start();
    ASSERT_TRUE(ListIs("Alpha\nBeta", "1"));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    // The list's scroll view, border and bar, lies whole inside its box.
    std::vector<ViewInfo> views;
    ASSERT_EQ(fControl.ListViews(fWindow, &views), Y_OK);
    YRect box, scroll;
    for (const ViewInfo& view : views) {
        if (view.className == "TBoxView")
            box = view.frame;
        if (view.name == "scroll")
            scroll = view.frame;
    }
    ASSERT_TRUE(box.IsValid() && scroll.IsValid());
    EXPECT_TRUE(box.Contains(scroll)) << "box " << box.left << "," << box.top << "," << box.right << ","
                                      << box.bottom << " scroll " << scroll.left << "," << scroll.top << ","
                                      << scroll.right << "," << scroll.bottom;
    EXPECT_TRUE(matches_golden(fControl, fWindow.id, std::string("boot_") + GetParam(), kWait));
}

INSTANTIATE_TEST_SUITE_P(Depths, BootLooks, testing::Values("8", "32"));
