// Partwright as a person uses it, across processes in the headless display
// server, over simulated disks made from sfdisk images with hwctl: the
// device rows, expanding and collapsing, the media poll, the menus' rules,
// the volume commands' alerts, the partition map dialog (its edits read
// back by sfdisk), the surface test over blocks that cannot be read, the
// status window and the window's looks.

#include "DisplayControl.h"
#include "InterfaceDefs.h"
#include <testing/LabelFits.h>
#include "testing/Goldens.h"

#include <ground/FindDirectory.h>
#include <ground/SystemRoot.h>

#include <testing/Alerts.h>
#include <testing/Screenshots.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

using namespace verdan_test;
using namespace yeb::display;

namespace {

const bigtime_t kWait = 30000000;
const char* kThree = "label: dos\\nstart=2048, size=20480, type=c\\nstart=22528, size=30000, type=83\\n"
                     "start=52528, size=10000, type=7\\n";

std::string MakeImage(const std::string& name, const std::string& size, const char* script = nullptr)
{
    std::string path = scratch_path(name);
    EXPECT_EQ(run_shell("rm -f " + path + " && truncate -s " + size + " " + path).status, 0);
    if (script != nullptr)
        EXPECT_EQ(run_shell(std::string("printf '") + script + "' | sfdisk -q " + path).status, 0);
    return path;
}

// The drive-setup add-ons and the machine's file systems, as installed
// (the map add-on alone for the pictures: no file system is looked for).
void InstallAddOns(bool fileSystems = true)
{
    ASSERT_TRUE(install_system_add_ons("drive_setup/partition", "", {"mbr"}));
    if (!fileSystems)
        return;
    ASSERT_TRUE(install_system_add_ons("drive_setup/fs", "drive_setup/fs/", {"yfs", "ext2", "dos", "iso9660"}));
    ASSERT_TRUE(install_system_add_ons("kernel/file_systems", "file_systems/", {"yfs", "ext2", "dos", "iso9660"}));
}

std::string Sfdisk(const std::string& image)
{
    CommandRun result = run_shell("sfdisk -J " + image + " | python3 -c 'import json,sys; "
                                  "t=json.load(sys.stdin)[\"partitiontable\"];"
                                  "[print(p[\"start\"], p[\"size\"], p[\"type\"]) for p in t[\"partitions\"]]'");
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

class PartwrightTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(have_tool("sfdisk", "fdisk"));
        ASSERT_EQ(fServices.StartDisplay("1024x768"), Y_OK);
        InstallAddOns();
    }
    void TearDown() override
    {
        if (fTeam >= 0)
            stop_team(fTeam);
    }

    void Start(const std::vector<std::string>& env = {})
    {
        fTeam = start_team(bin_path("Partwright"), {}, env);
        ASSERT_GE(fTeam, 0);
        ASSERT_EQ(fControl.WaitForWindow("Partwright", kWait, &fWindow), Y_OK);
        EXPECT_TRUE(verdan_test::labels_fit(fControl, fWindow));
        ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    // Brings the window in front and waits until it is.
    void Front()
    {
        ASSERT_TRUE(wait_until([&] {
            fControl.Activate(fWindow);
            std::vector<WindowInfo> windows;
            fControl.ListWindows(&windows);
            for (const WindowInfo& w : windows)
                if (w.active)
                    return w.id == fWindow.id;
            return false;
        }, kWait)) << "the window did not come in front";
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    }
    std::vector<ViewInfo> Views(const WindowInfo& window)
    {
        std::vector<ViewInfo> views;
        fControl.ListViews(window, &views, nullptr, DisplayControl::kWholeTexts);
        return views;
    }
    ViewInfo List()
    {
        for (const ViewInfo& v : Views(fWindow))
            if (v.className == "TListView")
                return v;
        return ViewInfo();
    }
    std::string Rows() { return List().text; }
    bool RowsAre(const std::string& rows)
    {
        return wait_until([&] { return Rows() == rows; }, kWait);
    }
    bool RowsHold(const std::string& part)
    {
        return wait_until([&] { return Rows().find(part) != std::string::npos; }, kWait);
    }
    // Clicks a device row: the n-th row of 18 pixels from the list's top
    // (collapsed rows above it).
    void ClickRow(int row, uint32 buttons = 1)
    {
        ViewInfo list = List();
        ASSERT_EQ(fControl.Click(YPoint(fWindow.frame.left + list.frame.left + 60,
                                     fWindow.frame.top + list.frame.top + 18 * float(row) + 9),
                      buttons),
            Y_OK);
    }
    void Menu(const std::vector<std::string>& labels)
    {
        std::string error;
        ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
        ASSERT_EQ(fControl.ChooseMenu(fWindow, labels, &error), Y_OK) << error;
    }
    void Answer(const std::string& text, const char* button)
    {
        ASSERT_TRUE(answer_alert(fControl, text, button, kWait)) << "no alert \"" << text << "\" with " << button;
    }
    // The file-system add-on's dialog, open: names the volume and starts.
    void InitializeInDialog(const char* name)
    {
        WindowInfo dialog;
        ASSERT_TRUE(WindowShown("Initialize", &dialog));
        ASSERT_EQ(fControl.Activate(dialog), Y_OK);
        std::vector<ViewInfo> views = Views(dialog);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == "name" && views[i + 1].name == "_input_") {
                const ViewInfo& field = views[i + 1];
                ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + (field.frame.left + field.frame.right) / 2,
                                             dialog.frame.top + (field.frame.top + field.frame.bottom) / 2)),
                    Y_OK);
                for (size_t k = 0; k < field.text.size(); k++)
                    ASSERT_EQ(fControl.PressKey(0x63 /* right */), Y_OK);
                for (size_t k = 0; k < field.text.size(); k++)
                    ASSERT_EQ(fControl.PressKey(0x1e /* backspace */), Y_OK);
            }
        ASSERT_EQ(fControl.Type(name), Y_OK);
        for (const ViewInfo& v : Views(dialog))
            if (v.name == "initialize")
                ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + (v.frame.left + v.frame.right) / 2,
                                             dialog.frame.top + (v.frame.top + v.frame.bottom) / 2)),
                    Y_OK);
    }
    // The bar's menus, each with + when enabled and - when not.
    std::string BarMenus()
    {
        std::string menus;
        for (const ViewInfo& v : Views(fWindow))
            if (v.className == "YMenuBar")
                for (const MenuItemInfo& item : v.items)
                    menus += (menus.empty() ? "" : ",") + item.label + (item.enabled ? "+" : "-");
        return menus;
    }
    bool WindowShown(const char* title, WindowInfo* found = nullptr)
    {
        return wait_until([&] {
            std::vector<WindowInfo> all;
            fControl.ListWindows(&all);
            for (const WindowInfo& w : all)
                if (w.title == title && !w.hidden) {
                    if (found != nullptr)
                        *found = w;
                    return true;
                }
            return false;
        }, kWait);
    }
    // Whether an alert (a window without a title) is on the screen.
    bool AlertShown()
    {
        std::vector<WindowInfo> all;
        fControl.ListWindows(&all);
        for (const WindowInfo& w : all)
            if (w.title.empty() && !w.hidden)
                return true;
        return false;
    }
    bool WindowGone(const char* title)
    {
        return wait_until([&] {
            std::vector<WindowInfo> all;
            fControl.ListWindows(&all);
            for (const WindowInfo& w : all)
                if (w.title == title)
                    return false;
            return true;
        }, kWait);
    }

    Services fServices;
    DisplayControl fControl;
    WindowInfo fWindow;
    team_id fTeam = -1;
};

const char* kThreeCollapsed = "/dev/disk/scsi/020\tmultisession";

TEST_F(PartwrightTest, RowsOfDisksPartitionsAndCDs)
{
    std::string three = MakeImage("three.img", "40M", kThree);
    std::string blank = MakeImage("blank.img", "4M");
    std::string iso = MakeImage("disc.iso", "2M");
    std::string cue = scratch_path("disc.cue");
    ASSERT_EQ(run_shell("printf 'FILE \"disc.iso\" BINARY\\n  TRACK 01 MODE1/2048\\n    INDEX 01 00:00:00\\n' > " + cue).status,
        0);
    run_hwctl("add-disk " + three + " /dev/disk/scsi/020");
    run_hwctl("add-disk " + blank + " /dev/disk/scsi/030");
    run_hwctl("add-cd " + cue + " /dev/disk/ide/1/master");
    run_hwctl("add-disk " + blank + " /dev/disk/scsi/040 removable=1");
    run_hwctl("eject /dev/disk/scsi/040/raw");
    Start();
    // Collapsed: one row per device; the map, the summed size. A blank
    // disk's one partition is unknown; a CD without session add-ons has
    // no sessions; an empty drive shows "no media". Partition nodes never
    // become rows.
    const std::string rows = "/dev/disk/floppy\tno media\t\t\t\t\t\n"
                             "/dev/disk/ide/1/master\t\t\t\t\t\t0.0 KB\n"
                             "/dev/disk/scsi/020\tmbr\t\t\t\t\t40.0 MB\n"
                             "/dev/disk/scsi/030\tunknown\t\t\t\t\t4.0 MB\n"
                             "/dev/disk/scsi/040\tno media\t\t\t\t\t";
    ASSERT_TRUE(RowsAre(rows)) << Rows();

    // Control-Down expands the selected device: a row per partition, sizes
    // as sfdisk made them (20480, 30000 and 10000 sectors).
    ClickRow(2);
    ASSERT_EQ(fControl.PressKey(0x62 /* down arrow */, Y_CONTROL_KEY), Y_OK);
    const std::string expanded = "/dev/disk/scsi/020\tmbr\tW95 FAT32 (LBA)\tunknown\t\t\t10.0 MB\n"
                                 "\t\tLinux\tunknown\t\t\t14.6 MB\n"
                                 "\t\tHPFS/NTFS/exFAT\tunknown\t\t\t4.9 MB";
    ASSERT_TRUE(RowsHold(expanded)) << Rows();
    ASSERT_EQ(fControl.PressKey(0x57 /* up arrow */, Y_CONTROL_KEY), Y_OK);
    ASSERT_TRUE(RowsAre(rows)) << Rows();
    // A device with one partition does not expand.
    ClickRow(3);
    ASSERT_EQ(fControl.PressKey(0x62, Y_CONTROL_KEY), Y_OK);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(Rows(), rows);

    // A medium put in is listed within the poll; taken out, the row is
    // empty again.
    run_hwctl("insert /dev/disk/scsi/040/raw " + three);
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/040\tmbr\t\t\t\t\t40.0 MB")) << Rows();
    run_hwctl("eject /dev/disk/scsi/040/raw");
    ASSERT_TRUE(RowsAre(rows)) << Rows();
}

TEST_F(PartwrightTest, SizesPastTwoTebibytesAreShownWhole)
{
    // Sparse images: 2 TiB (2^32 blocks, one past what 32 bits count) with
    // two partitions of about 1 TiB, and a blank 3 TiB disk.
    std::string two = MakeImage("two.img", "2T",
        "label: dos\\nstart=2048, size=2147483648, type=83\\nstart=2147485696, size=2147481600, type=83\\n");
    std::string three = MakeImage("three.img", "3T");
    run_hwctl("add-disk " + two + " /dev/disk/scsi/020");
    run_hwctl("add-disk " + three + " /dev/disk/scsi/030");
    Start();
    ASSERT_TRUE(RowsAre("/dev/disk/floppy\tno media\t\t\t\t\t\n"
                        "/dev/disk/scsi/020\tmbr\t\t\t\t\t2048.0 GB\n"
                        "/dev/disk/scsi/030\tunknown\t\t\t\t\t3072.0 GB"))
        << Rows();
    ClickRow(1);
    ASSERT_EQ(fControl.PressKey(0x62 /* down arrow */, Y_CONTROL_KEY), Y_OK);
    EXPECT_TRUE(RowsHold("/dev/disk/scsi/020\tmbr\tLinux\tunknown\t\t\t1024.0 GB\n"
                         "\t\tLinux\tunknown\t\t\t1024.0 GB\n"))
        << Rows();
}

// A mixed-mode CD from a cue sheet: an ISO 9660 data track made by xorriso,
// then three audio tracks made by sox (2, 3 and 1 s); and a disc of those
// audio tracks alone.
struct AudioDisc {
    std::string cue;
    int32 key = -1;
    // The audio tracks alone, as a disc of their own.
    std::string audioCue;
    int32 audioKey = -1;
};

// The disc key of a disc whose lead-out follows `blocks` blocks of tracks
// (two seconds of lead-in later): its minutes, seconds and frames as
// hexadecimal digits.
int32 DiscKey(uint64 blocks)
{
    const int m = int((blocks + 150) / 4500), s = int((blocks + 150) / 75 % 60), f = int((blocks + 150) % 75);
    return (m / 10) << 20 | (m % 10) << 16 | (s / 10) << 12 | (s % 10) << 8 | (f / 10) << 4 | f % 10;
}

AudioDisc MakeAudioDisc()
{
    AudioDisc disc;
    std::string files = scratch_path("files");
    std::filesystem::create_directories(files);
    EXPECT_EQ(run_shell("echo hello > " + files + "/hello.txt && xorriso -as mkisofs -quiet -V TONESCD -o "
                  + scratch_path("data.iso") + " " + files)
                  .status,
        0);
    std::string tracks;
    for (const char* seconds : {"2", "3", "1"}) {
        std::string raw = scratch_path(std::string("t") + seconds + ".raw");
        EXPECT_EQ(run_shell(std::string("sox -n -r 44100 -c 2 -b 16 -e signed -t raw ") + raw + " synth " + seconds
                      + " sine 440").status,
            0);
        tracks += " " + raw;
    }
    EXPECT_EQ(run_shell("cat" + tracks + " > " + scratch_path("audio.bin")).status, 0);
    disc.cue = scratch_path("tones.cue");
    EXPECT_EQ(run_shell("printf 'FILE \"data.iso\" BINARY\\n  TRACK 01 MODE1/2048\\n    INDEX 01 00:00:00\\n"
                        "FILE \"audio.bin\" BINARY\\n  TRACK 02 AUDIO\\n    INDEX 01 00:00:00\\n"
                        "  TRACK 03 AUDIO\\n    INDEX 01 00:02:00\\n  TRACK 04 AUDIO\\n    INDEX 01 00:05:00\\n' > "
                        + disc.cue)
                  .status,
        0);
    EXPECT_EQ(std::filesystem::file_size(scratch_path("audio.bin")), 450u * 2352);
    disc.key = DiscKey(std::filesystem::file_size(scratch_path("data.iso")) / 2048 + 450);
    disc.audioCue = scratch_path("audio.cue");
    EXPECT_EQ(run_shell("printf 'FILE \"audio.bin\" BINARY\\n  TRACK 01 AUDIO\\n    INDEX 01 00:00:00\\n"
                        "  TRACK 02 AUDIO\\n    INDEX 01 00:02:00\\n  TRACK 03 AUDIO\\n    INDEX 01 00:05:00\\n' > "
                        + disc.audioCue)
                  .status,
        0);
    disc.audioKey = DiscKey(450);
    return disc;
}

// A track database entry: a file on the boot volume with the disc's key and
// its titles, written with attrtool.
void WriteTrackEntry(const std::string& name, int32 key, const std::string& text)
{
    std::filesystem::create_directories(system_path("/boot/home/cd"));
    const std::string path = system_path("/boot/home/cd/" + name);
    const std::string body = scratch_path(name + ".txt");
    FILE* file = fopen(body.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs(text.c_str(), file);
    fclose(file);
    FILE* entry = fopen(path.c_str(), "wb");
    ASSERT_NE(entry, nullptr);
    fclose(entry);
    const std::string attrtool = bin_path("attrtool");
    int status = -1;
    run_command(attrtool + " write " + path + " CD:key LONG " + std::to_string(key), &status);
    ASSERT_EQ(status, 0);
    run_command(attrtool + " write " + path + " CD:tracks CSTR --file " + body, &status);
    ASSERT_EQ(status, 0);
}

TEST_F(PartwrightTest, AudioTracksAreNamedFromTheTrackDatabase)
{
    ASSERT_TRUE(have_tool("sox", "sox") && have_tool("xorriso", "xorriso"));
    ASSERT_TRUE(install_system_add_ons("drive_setup/session", "drive_setup/session/", {"cd"}));
    AudioDisc disc = MakeAudioDisc();
    ASSERT_GT(disc.key, 0);
    // Another disc's entry is not taken for this one.
    WriteTrackEntry("other", disc.key + 1, "Wrong Disc\nWrong\nWrong\nWrong\n");
    run_hwctl("add-cd " + disc.cue + " /dev/disk/ide/1/master");
    Start();
    // Without an entry of its own: the tracks are "audio", without titles.
    ClickRow(1);
    ASSERT_EQ(fControl.PressKey(0x62 /* down arrow */, Y_CONTROL_KEY), Y_OK);
    const std::string data = "/dev/disk/ide/1/master\tnone\t\tISO 9660\tTONESCD\t\t368.0 KB\n";
    const std::string plain = data + "\tnone\t\taudio\t\t\t300.0 KB\n"
                              "\tnone\t\taudio\t\t\t450.0 KB\n"
                              "\tnone\t\taudio\t\t\t150.0 KB";
    ASSERT_TRUE(RowsHold(plain)) << Rows();

    // An entry written while Partwright runs is read when the device is
    // scanned again: the disc title is the first track's type, each track
    // its title; a text with fewer lines than tracks leaves the rest empty.
    struct Case {
        const char* text;
        std::string rows;
    } cases[] = {
        {"Tones\nFirst Tone\nSecond Tone\nLast Tone\n",
            data + "\tnone\tTones\taudio\tFirst Tone\t\t300.0 KB\n"
            "\tnone\t\taudio\tSecond Tone\t\t450.0 KB\n"
            "\tnone\t\taudio\tLast Tone\t\t150.0 KB"},
        {"Short Disc\nOnly One\n",
            data + "\tnone\tShort Disc\taudio\tOnly One\t\t300.0 KB\n"
            "\tnone\t\taudio\t\t\t450.0 KB\n"
            "\tnone\t\taudio\t\t\t150.0 KB"},
    };
    for (const Case& c : cases) {
        WriteTrackEntry("tones", disc.key, c.text);
        Menu({"Rescan", "IDE"});
        ASSERT_TRUE(WindowGone("status"));
        ASSERT_TRUE(RowsHold("/dev/disk/ide/1/master\tmultisession")) << Rows();
        ClickRow(1);
        ASSERT_EQ(fControl.PressKey(0x62, Y_CONTROL_KEY), Y_OK);
        EXPECT_TRUE(RowsHold(c.rows)) << c.text << "\n" << Rows();
    }
    // Collapsed, the titles are the row's volume names.
    ASSERT_EQ(fControl.PressKey(0x57 /* up arrow */, Y_CONTROL_KEY), Y_OK);
    EXPECT_TRUE(RowsHold("/dev/disk/ide/1/master\tmultisession\t\tISO 9660, audio, audio, audio\tTONESCD, Only One\t\t1.2 MB")) << Rows();

    // A disc of audio tracks only, put in while Partwright runs, is found
    // under its own key.
    ASSERT_NE(disc.audioKey, disc.key);
    WriteTrackEntry("audioonly", disc.audioKey, "Only Audio\nOne\nTwo\nThree\n");
    run_hwctl("eject /dev/disk/ide/1/master/raw");
    ASSERT_TRUE(RowsHold("/dev/disk/ide/1/master\tno media")) << Rows();
    run_hwctl("insert /dev/disk/ide/1/master/raw " + disc.audioCue);
    ASSERT_TRUE(RowsHold("/dev/disk/ide/1/master\tmultisession\t\taudio, audio, audio\tOne, Two, Three\t\t900.0 KB"))
        << Rows();
    ClickRow(1);
    ASSERT_EQ(fControl.PressKey(0x62, Y_CONTROL_KEY), Y_OK);
    EXPECT_TRUE(RowsHold("/dev/disk/ide/1/master\tnone\tOnly Audio\taudio\tOne\t\t300.0 KB\n"
                         "\tnone\t\taudio\tTwo\t\t450.0 KB\n"
                         "\tnone\t\taudio\tThree\t\t150.0 KB"))
        << Rows();
}

TEST_F(PartwrightTest, MenusFollowTheSelectedDevice)
{
    std::string three = MakeImage("three.img", "40M", kThree);
    run_hwctl("add-disk " + three + " /dev/disk/scsi/020 removable=1");
    run_hwctl("add-disk " + three + " /dev/disk/scsi/030 read_only=1");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/030")) << Rows();
    // Nothing selected: the device menus are disabled, Rescan is not.
    EXPECT_EQ(BarMenus(), "Mount-,Unmount-,Setup-,Options-,Rescan+");
    std::string error;
    ClickRow(1);
    ASSERT_TRUE(wait_until([&] { return BarMenus() == "Mount+,Unmount+,Setup+,Options+,Rescan+"; }, kWait))
        << BarMenus();
    // Mount All passes over partitions without a file system: none of the
    // three has one, so nothing is tried, no alert comes and no mount
    // folder is made.
    Menu({"Mount", "Mount All Partitions"});
    ASSERT_EQ(fControl.Sync(fWindow, kWait), Y_OK);
    EXPECT_FALSE(AlertShown());
    EXPECT_FALSE(std::filesystem::exists(root_path() + "/disk"));
    // One partition's mount, through its own item, is tried all the same:
    // its virtual device, the mount folder made in the root (it stays) and
    // the mount's failure.
    Menu({"Mount", "Linux"});
    Answer("Error mounting Linux", "Sorry");
    EXPECT_TRUE(std::filesystem::exists(system_path("/dev/disk/scsi/020/0_1")));
    EXPECT_TRUE(std::filesystem::is_directory(root_path() + "/disk"));

    // The read-only device: no Initialize, no Format; the map is only shown.
    ClickRow(2);
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_NE(fControl.ChooseMenu(fWindow, {"Setup", "Format"}, &error), Y_OK);
    Menu({"Setup", "Partition", "mbr..."});
    Answer("You can view the partition map but not modify it because this is read-only volume.", "Proceed");
    WindowInfo dialog;
    ASSERT_TRUE(WindowShown("Partition Map", &dialog));
    for (const ViewInfo& v : Views(dialog))
        if (v.name == "Add" || v.name == "Save")
            EXPECT_TRUE(v.disabled) << v.name;
    ASSERT_EQ(fControl.Close(dialog), Y_OK);
    ASSERT_TRUE(WindowGone("Partition Map"));

    // Eject on the removable device empties the drive.
    ClickRow(1);
    Menu({"Options", "Eject"});
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tno media")) << Rows();


    // The about alert, with and without Shift. A key goes to the window in
    // front: the window again once the first alert has gone.
    ASSERT_NO_FATAL_FAILURE(Front());
    ASSERT_EQ(fControl.PressKey(0x3c /* a */, Y_COMMAND_KEY), Y_OK);
    Answer("Partwright", "Big Deal");
    ASSERT_NO_FATAL_FAILURE(Front());
    ASSERT_EQ(fControl.PressKey(0x3c, Y_COMMAND_KEY | Y_SHIFT_KEY), Y_OK);
    Answer("Partwright", "Big Deal");
}

// Format asks first: Cancel leaves the disk as it was; Format empties the
// whole writable disk, seen from outside by cmp and sfdisk, and the entry
// is built again from what is on it now.
TEST_F(PartwrightTest, FormatAsksAndThenEmptiesTheWritableDisk)
{
    std::string image = MakeImage("format.img", "40M", kThree);
    ASSERT_EQ(run_shell("printf 'keep me' | dd of=" + image + " bs=1 seek=1048576 conv=notrunc status=none").status, 0);
    const std::string before = run_shell("sha256sum < " + image).output;
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tmbr\t\t\t\t\t40.0 MB")) << Rows();
    const std::string rows = Rows();
    const char* question = "Are you sure you want to format this disk? Format a disk only if initializing it failed. "
                           "Formatting takes a very long time, destroys all the data on the disk, and usually isn't "
                           "necessary.";
    ClickRow(1);
    Menu({"Setup", "Format"});
    Answer(question, "Cancel");
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(run_shell("sha256sum < " + image).output, before);
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Sfdisk(image), "2048 20480 c\n22528 30000 83\n52528 10000 7\n");

    Menu({"Setup", "Format"});
    Answer(question, "Format");
    // Rebuilt: no map and no file system on the emptied disk.
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tunknown\t\t\t\t\t40.0 MB")) << Rows();
    ASSERT_TRUE(WindowGone("status"));
    EXPECT_EQ(std::filesystem::file_size(image), 40u << 20);
    CommandRun zeros = run_shell("cmp -n " + std::to_string(40 << 20) + " " + image + " /dev/zero");
    EXPECT_EQ(zeros.status, 0) << zeros.output;
    EXPECT_NE(run_shell("sfdisk -d " + image + " 2>&1").output.find("does not contain a recognized partition table"),
        std::string::npos);
}

// The list scrolled sideways: its rows move with the headings (the grid
// lines of a row are where they were, less the scroll bar's value).
TEST_F(PartwrightTest, RowsScrollSidewaysWithTheHeadings)
{
    std::string three = MakeImage("three.img", "40M", kThree);
    run_hwctl("add-disk " + three + " /dev/disk/scsi/020");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tmbr")) << Rows();
    const ViewInfo list = List();
    ViewInfo bar;
    auto scrolled = [&] {
        for (const ViewInfo& v : Views(fWindow))
            if (v.name == "_HSB_")
                bar = v;
        return atoi(bar.value.c_str());
    };
    ASSERT_EQ(scrolled(), 0);
    // The blue grid lines across row 1, in window coordinates.
    auto gridLines = [&] {
        std::set<int32> xs;
        Screenshot shot = settled_screenshot(fControl, -1, kWait);
        const int32 y = int32(fWindow.frame.top + list.frame.top) + 18 + 9;
        for (int32 x = int32(list.frame.left) + 1; x < int32(list.frame.right); x++) {
            const int32 sx = int32(fWindow.frame.left) + x;
            const uint8* p = shot.pixels.data() + (size_t(y) * size_t(shot.width) + size_t(sx)) * 4;
            if (p[2] == 102 && p[1] == 152 && p[0] == 203)
                xs.insert(x);
        }
        return xs;
    };
    const std::set<int32> before = gridLines();
    ASSERT_GE(before.size(), 4u);
    // The wheel over the list, sideways, until the content moved by some
    // columns' width.
    ASSERT_EQ(fControl.MovePointer(YPoint(fWindow.frame.left + (list.frame.left + list.frame.right) / 2,
                  fWindow.frame.top + list.frame.top + 9)),
        Y_OK);
    ASSERT_TRUE(wait_until([&] {
        fControl.Wheel(1, 0);
        fControl.Sync(fWindow);
        return scrolled() >= 40;
    }, kWait)) << bar.value;
    const int32 by = scrolled();
    std::set<int32> expected, after;
    for (int32 x : before)
        if (x - by > int32(list.frame.left))
            expected.insert(x - by);
    // Lines that came into view from the right are not among those before.
    for (int32 x : gridLines())
        if (x <= *before.rbegin() - by)
            after.insert(x);
    EXPECT_EQ(after, expected) << "scrolled by " << by;
}

// A disk taken out of the machine while its row is shown: the format
// thread cannot open it, says why with the platform's status, and the row
// is built again (with no medium now).
TEST_F(PartwrightTest, FormattingADiskThatWentAwaySaysWhy)
{
    std::string image = MakeImage("gone.img", "4M");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tunknown")) << Rows();
    ClickRow(1);
    run_hwctl("remove /dev/disk/scsi/020");
    Menu({"Setup", "Format"});
    Answer("Are you sure you want to format this disk?", "Format");
    char text[200];
    snprintf(text, sizeof(text), "Could not open /dev/disk/scsi/020/raw (%s [0x%.8x])",
        status_string(Y_ENTRY_NOT_FOUND), uint32(Y_ENTRY_NOT_FOUND));
    Answer(text, "Sorry");
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tno media")) << Rows();
}

// The bus rescans, counted by the disk driver: building the list asks the
// SCSI bus once; "IDE" asks the IDE bus four times, then builds the list;
// "SCSI" asks the SCSI bus once, then builds the list. Each status window
// is gone once the list is built again.
TEST_F(PartwrightTest, RescansAskTheBusesAsOftenAsTheyShould)
{
    auto counts = [] {
        auto count = [](const char* node) {
            std::string text = run_hwctl(std::string("get ") + node + " rescans");
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            return text.empty() ? std::string("0") : text;
        };
        return "ide " + count("/dev/disk/ide/rescan") + ", scsi " + count("/dev/disk/scsi/rescan");
    };
    ASSERT_EQ(counts(), "ide 0, scsi 0");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/floppy")) << Rows();
    EXPECT_EQ(counts(), "ide 0, scsi 1");
    // A disk added meanwhile is found by the rescan.
    std::string three = MakeImage("three.img", "40M", kThree);
    run_hwctl("add-disk " + three + " /dev/disk/scsi/020");
    Menu({"Rescan", "IDE"});
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tmbr")) << Rows();
    ASSERT_TRUE(WindowGone("status"));
    EXPECT_EQ(counts(), "ide 4, scsi 2");
    Menu({"Rescan", "SCSI"});
    EXPECT_TRUE(wait_until([&] { return counts() == "ide 4, scsi 4"; }, kWait)) << counts();
    ASSERT_TRUE(WindowGone("status"));
    ASSERT_EQ(fControl.Sync(fWindow), Y_OK);
    EXPECT_EQ(counts(), "ide 4, scsi 4");
}

TEST_F(PartwrightTest, TheMapDialogAddsResizesRetypesAndDeletesPrimaries)
{
    std::string image = MakeImage("edit.img", "40M", "label: dos\\nstart=2048, size=8192, type=83\\n");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tmbr")) << Rows();
    ClickRow(1);
    auto open = [&](WindowInfo* dialog) {
        Menu({"Setup", "Partition", "mbr..."});
        ASSERT_TRUE(WindowShown("Partition Map", dialog));
        ASSERT_EQ(fControl.Activate(*dialog), Y_OK);
        ASSERT_EQ(fControl.Sync(*dialog), Y_OK);
    };
    auto view = [&](const WindowInfo& dialog, const char* name) {
        for (const ViewInfo& v : Views(dialog))
            if (v.name == name)
                return v;
        return ViewInfo();
    };
    auto click = [&](const WindowInfo& dialog, const char* name, int32 clicks = 1) {
        ViewInfo v = view(dialog, name);
        fControl.Activate(dialog);
        ASSERT_FALSE(v.name.empty()) << name;
        ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + v.frame.right - 8,
                                     dialog.frame.top + (v.frame.top + v.frame.bottom) / 2),
                      1, clicks),
            Y_OK);
    };
    // A field's editor: the view after the named control.
    auto input = [&](const WindowInfo& dialog, const char* name) {
        std::vector<ViewInfo> views = Views(dialog);
        for (size_t i = 0; i + 1 < views.size(); i++)
            if (views[i].name == name && views[i + 1].name == "_input_")
                return views[i + 1];
        return ViewInfo();
    };
    auto active = [&](const WindowInfo& dialog) {
        ASSERT_EQ(fControl.Activate(dialog), Y_OK);
        ASSERT_TRUE(window_active(fControl, dialog, kWait));
    };
    // Replaces a field's text by typing, as a person does.
    auto fill = [&](const WindowInfo& dialog, const char* name, const char* text) {
        active(dialog);
        ViewInfo field = input(dialog, name);
        ASSERT_FALSE(field.name.empty()) << name;
        ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + (field.frame.left + field.frame.right) / 2,
                                     dialog.frame.top + (field.frame.top + field.frame.bottom) / 2)),
            Y_OK);
        for (size_t i = 0; i < field.text.size(); i++)
            ASSERT_EQ(fControl.PressKey(0x63 /* right */), Y_OK);
        for (size_t i = 0; i < field.text.size(); i++)
            ASSERT_EQ(fControl.PressKey(0x1e /* backspace */), Y_OK);
        ASSERT_EQ(fControl.Type(text), Y_OK);
        ASSERT_TRUE(wait_until([&] { return input(dialog, name).text == text; }, kWait)) << input(dialog, name).text;
    };
    auto row = [&](const WindowInfo& dialog, int r) {
        active(dialog);
        ViewInfo list = view(dialog, "partitions");
        ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + list.frame.left + 40,
                                     dialog.frame.top + list.frame.top + 13 * float(r) + 6)),
            Y_OK);
    };

    WindowInfo dialog;
    open(&dialog);
    // Add one that overlaps the first: refused; then one that fits.
    fill(dialog, "start", "4096");
    fill(dialog, "size", "4096");
    fill(dialog, "type", "7");
    click(dialog, "Add");
    Answer("would overlap partition 1", "OK");
    fill(dialog, "start", "81910");
    click(dialog, "Add");
    Answer("past the end of the device", "OK");
    fill(dialog, "start", "20480");
    click(dialog, "Add");
    ASSERT_TRUE(wait_until([&] { return view(dialog, "partitions").text.find("2   start 20480   size 4096   type 07")
                                     != std::string::npos; }, kWait))
        << view(dialog, "partitions").text;
    // Nothing is written before Save.
    EXPECT_EQ(Sfdisk(image), "2048 8192 83\n");
    // Resize and retype the first.
    row(dialog, 0);
    ASSERT_TRUE(wait_until([&] { return input(dialog, "size").text == "8192"; }, kWait));
    fill(dialog, "size", "16000");
    fill(dialog, "type", "c");
    click(dialog, "Change");
    ASSERT_TRUE(wait_until([&] { return view(dialog, "partitions").text.find("1   start 2048   size 16000   type 0c")
                                     != std::string::npos; }, kWait))
        << view(dialog, "partitions").text;
    click(dialog, "Save");
    ASSERT_TRUE(WindowGone("Partition Map"));
    EXPECT_EQ(Sfdisk(image), "2048 16000 c\n20480 4096 7\n");
    // The entry is rebuilt from the new map.
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tmbr\t\t\t\t\t40.0 MB")) << Rows();
    ASSERT_EQ(fControl.PressKey(0x62, Y_CONTROL_KEY), Y_OK);
    ASSERT_TRUE(RowsHold("\t\tHPFS/NTFS/exFAT\tunknown\t\t\t2.0 MB")) << Rows();

    // Delete the second; Cancel leaves the disk alone, Save writes it.
    open(&dialog);
    row(dialog, 1);
    click(dialog, "Delete");
    ASSERT_TRUE(wait_until([&] { return view(dialog, "partitions").text.find("2   (unused)") != std::string::npos; },
        kWait));
    click(dialog, "Cancel");
    ASSERT_TRUE(WindowGone("Partition Map"));
    EXPECT_EQ(Sfdisk(image), "2048 16000 c\n20480 4096 7\n");
    open(&dialog);
    row(dialog, 1);
    click(dialog, "Delete");
    click(dialog, "Save");
    ASSERT_TRUE(WindowGone("Partition Map"));
    EXPECT_EQ(Sfdisk(image), "2048 16000 c\n");
}

// A map add-on is unloaded only once its dialog's thread has ended: the
// dialog's last code (its operator delete, after its window has left the
// application's list) still ran from the add-on, and Partwright, finding
// the window gone, unloaded it under that code and crashed.
TEST_F(PartwrightTest, AMapAddOnIsUnloadedOnlyAfterItsDialogsCodeHasRun)
{
    ASSERT_TRUE(install_system_add_ons("drive_setup/partition", "", {"heldmap"}));
    std::string image = MakeImage("held.img", "4M");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    const std::string report = scratch_path("heldmap-report");
    Start({"HELDMAP_REPORT=" + report});
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\theldmap")) << Rows();
    ClickRow(1);
    Menu({"Setup", "Partition", "heldmap..."});
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(report); }, kWait)) << "the add-on was not unloaded";
    EXPECT_EQ(read_file(report), "ended");
    // Partwright lives on.
    ASSERT_EQ(wait_team(fTeam, 0), Y_TIMED_OUT);
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\theldmap")) << Rows();
}

// Deleting the extended partition takes its logical ones with it: the list
// no longer shows them, and Save writes the map without them.
TEST_F(PartwrightTest, TheMapDialogDropsTheLogicalPartitionsOfADeletedContainer)
{
    std::string image = MakeImage("logical.img", "40M",
        "label: dos\\nstart=2048, size=8192, type=83\\nstart=10240, type=5\\nsize=8192, type=83\\nsize=8192, type=83\\n");
    ASSERT_EQ(Sfdisk(image), "2048 8192 83\n10240 71680 5\n12288 8192 83\n22528 8192 83\n");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tmbr")) << Rows();
    ClickRow(1);
    Menu({"Setup", "Partition", "mbr..."});
    WindowInfo dialog;
    ASSERT_TRUE(WindowShown("Partition Map", &dialog));
    auto view = [&](const char* name) {
        for (const ViewInfo& v : Views(dialog))
            if (v.name == name)
                return v;
        return ViewInfo();
    };
    const std::string listed = view("partitions").text;
    EXPECT_NE(listed.find("5   logical: start 12288   size 8192"), std::string::npos) << listed;
    EXPECT_NE(listed.find("6   logical: start 22528   size 8192"), std::string::npos) << listed;
    // The second row, the extended partition; then Delete.
    ASSERT_EQ(fControl.Activate(dialog), Y_OK);
    ASSERT_TRUE(window_active(fControl, dialog, kWait));
    const ViewInfo list = view("partitions");
    ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + list.frame.left + 40, dialog.frame.top + list.frame.top + 13 + 6)),
        Y_OK);
    const ViewInfo remove = view("Delete");
    ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + (remove.frame.left + remove.frame.right) / 2,
                  dialog.frame.top + (remove.frame.top + remove.frame.bottom) / 2)),
        Y_OK);
    ASSERT_TRUE(wait_until([&] { return view("partitions").text.find("2   (unused)") != std::string::npos; }, kWait))
        << view("partitions").text;
    EXPECT_EQ(view("partitions").text.find("logical"), std::string::npos) << view("partitions").text;
    const ViewInfo save = view("Save");
    ASSERT_EQ(fControl.Click(YPoint(dialog.frame.left + (save.frame.left + save.frame.right) / 2,
                  dialog.frame.top + (save.frame.top + save.frame.bottom) / 2)),
        Y_OK);
    ASSERT_TRUE(WindowGone("Partition Map"));
    EXPECT_EQ(Sfdisk(image), "2048 8192 83\n");
}

// A GUID map's partitions lie past its guard sector, which the boot record
// editor would write over: it only shows the disk.
TEST_F(PartwrightTest, TheMapDialogLeavesAGuidMapAlone)
{
    std::string image = MakeImage("guid.img", "40M", "label: gpt\\nstart=2048, size=8192\\nstart=10240, size=8192\\n");
    const std::string before = Sfdisk(image);
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tunknown")) << Rows();
    ClickRow(1);
    Menu({"Setup", "Partition", "mbr..."});
    WindowInfo dialog;
    ASSERT_TRUE(WindowShown("Partition Map", &dialog));
    bool titled = false;
    for (const ViewInfo& v : Views(dialog)) {
        if (v.name == "title")
            titled = v.text.find("(GUID map: view only)") != std::string::npos;
        if (v.name == "Add" || v.name == "Change" || v.name == "Delete" || v.name == "Save")
            EXPECT_TRUE(v.disabled) << v.name;
    }
    EXPECT_TRUE(titled);
    EXPECT_TRUE(verdan_test::labels_fit(fControl, dialog));
    ASSERT_EQ(fControl.Close(dialog), Y_OK);
    ASSERT_TRUE(WindowGone("Partition Map"));
    EXPECT_EQ(Sfdisk(image), before);
}

TEST_F(PartwrightTest, SurfaceTestReportsTheBlocksThatCannotBeRead)
{
    // 1000 blocks: groups of 128; blocks 300 and 700 cannot be read.
    std::string image = MakeImage("surface.img", "512000");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    run_hwctl("read-error /dev/disk/scsi/020/raw 300,700");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020")) << Rows();
    ClickRow(1);
    Menu({"Options", "Surface Test..."});
    ASSERT_TRUE(WindowShown("test"));
    Answer("Error reading block: 256 (", "Continue");
    Answer("Error reading block: 640 (", "Continue");
    Answer("Surface test completed with errors.", "OK");
    ASSERT_TRUE(WindowGone("test"));

    // Cancel ends the test at the first bad group.
    Menu({"Options", "Surface Test..."});
    Answer("Error reading block: 256 (", "Cancel");
    Answer("Surface test completed with errors.", "OK");
    ASSERT_TRUE(WindowGone("test"));

    // Without bad blocks.
    run_hwctl("read-error /dev/disk/scsi/020/raw \"\"");
    Menu({"Options", "Surface Test..."});
    Answer("Surface test completed without any errors.", "OK");
    ASSERT_TRUE(WindowGone("test"));
}

// Four partitions: FAT "FATVOL", ext2 "LINUX", an empty one and ext2
// "a/b"; mounted, unmounted and one initialised as yfs from the menus.
TEST_F(PartwrightTest, MountUnmountAndInitialiseFromTheMenus)
{
    ASSERT_TRUE(have_tool("mkfs.fat", "dosfstools") && have_tool("mkfs.ext2", "e2fsprogs"));
    std::string image = MakeImage("four.img", "64M",
        "label: dos\\nstart=2048, size=20480, type=c\\nstart=22528, size=20480, type=83\\n"
        "start=43008, size=20480, type=83\\nstart=63488, size=20480, type=83\\n");
    ASSERT_EQ(run_shell("mkfs.fat -n FATVOL --offset 2048 " + image + " 20480 >/dev/null").status, 0);
    ASSERT_EQ(run_shell("mkfs.ext2 -q -F -L LINUX -E offset=" + std::to_string(22528 * 512) + " " + image + " 10M")
                  .status,
        0);
    ASSERT_EQ(run_shell("mkfs.ext2 -q -F -L a/b -E offset=" + std::to_string(63488 * 512) + " " + image + " 10M")
                  .status,
        0);
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tmbr\t\t")) << Rows();
    ClickRow(1);
    Menu({"Mount", "Mount All Partitions"});
    // The empty partition has no file system to mount: it is passed over,
    // without an alert.
    ASSERT_TRUE(RowsHold("\t/FATVOL, /LINUX, /a:b\t")) << Rows();
    ASSERT_EQ(fControl.Sync(fWindow, kWait), Y_OK);
    EXPECT_FALSE(AlertShown());
    EXPECT_FALSE(std::filesystem::exists(root_path() + "/disk"));
    std::string mounts = run_hwctl("mounts");
    for (const char* line : {"/dev/disk/scsi/020/0_0\t/FATVOL\tdos", "/dev/disk/scsi/020/0_1\t/LINUX\text2",
             "/dev/disk/scsi/020/0_3\t/a:b\text2"})
        EXPECT_NE(mounts.find(line), std::string::npos) << line << " in\n" << mounts;
    // Files written outside show through the mount.
    EXPECT_TRUE(std::filesystem::is_directory(machine_view_of(root_path() + "/LINUX") + "/lost+found"));

    // A mounted partition's own items: its Mount disabled, its Unmount.
    Menu({"Unmount", "/LINUX"});
    ASSERT_TRUE(RowsHold("\t/FATVOL, /a:b\t")) << Rows();
    EXPECT_EQ(run_hwctl("mounts").find("/LINUX"), std::string::npos);

    // A file system without an initialiser refuses.
    Menu({"Setup", "Initialize", "Linux", "ext2"});
    Answer("ext2 does not support initializing.", "Sorry");
    // Initialising the empty partition as yfs through its add-on's dialog:
    // the map gets the yfs type, and the offer to mount it.
    Menu({"Setup", "Initialize", "Linux", "Yeb File System"});
    InitializeInDialog("Fresh");
    Answer("Would you like to mount this partition?", "Mount");
    ASSERT_TRUE(RowsHold("\t/FATVOL, /Fresh, /a:b\t")) << Rows();
    EXPECT_NE(run_hwctl("mounts").find("/dev/disk/scsi/020/0_2\t/Fresh\tyfs"), std::string::npos)
        << run_hwctl("mounts");
    EXPECT_EQ(Sfdisk(image), "2048 20480 c\n22528 20480 83\n43008 20480 eb\n63488 20480 83\n");
    // The expanded rows name the new volume and its map type.
    ASSERT_EQ(fControl.PressKey(0x62, Y_CONTROL_KEY), Y_OK);
    ASSERT_TRUE(RowsHold("\t\tYeb_YFS\tYFS\tFresh\t/Fresh\t10.0 MB")) << Rows();
    for (const char* folder : {"/FATVOL", "/Fresh", "/a:b"}) {
        Menu({"Unmount", folder});
        EXPECT_TRUE(wait_until([&] { return run_hwctl("mounts").find(folder) == std::string::npos; }, kWait))
            << folder;
    }
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/020\tmbr\tW95 FAT32 (LBA)\tFAT\tFATVOL\t\t10.0 MB")) << Rows();
    // The new volume is a sound ext2 file system with its label.
    const std::string part = scratch_path("fresh.part");
    ASSERT_EQ(run_shell("dd if=" + image + " of=" + part + " bs=512 skip=43008 count=20480 status=none").status, 0);
    CommandRun check = run_shell("e2fsck -fn " + part);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(run_shell("blkid -p -s LABEL -o value " + part).output, "Fresh\n");
}

// An expanded device whose entry is built again (after an initialisation,
// after its medium came back) stays expanded with every partition's row,
// and the devices below it move down to make room.
TEST_F(PartwrightTest, AnExpandedDeviceBuiltAgainKeepsItsRows)
{
    std::string three = MakeImage("three.img", "40M", kThree);
    std::string loose = MakeImage("loose.img", "40M", kThree);
    std::string last = MakeImage("last.img", "4M");
    run_hwctl("add-disk " + three + " /dev/disk/scsi/020");
    run_hwctl("add-disk " + loose + " /dev/disk/scsi/030 removable=1");
    run_hwctl("add-disk " + last + " /dev/disk/scsi/040");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/040\t")) << Rows();
    // Clicks a row and waits until it selects the device at `selected`.
    auto belowIs = [&](int row, const char* selected) {
        ClickRow(row);
        return wait_until([&] { return List().value == selected; }, kWait);
    };

    ClickRow(1);
    ASSERT_EQ(fControl.PressKey(0x62 /* down */, Y_CONTROL_KEY), Y_OK);
    ASSERT_TRUE(RowsHold("\t\tLinux")) << Rows();
    EXPECT_TRUE(belowIs(4, "2")) << List().value;
    ClickRow(1);
    Menu({"Setup", "Initialize", "HPFS/NTFS/exFAT", "Yeb File System"});
    InitializeInDialog("Fresh");
    Answer("Would you like to mount this partition?", "No");
    // Not mounted, the row shows the type that the map now gives the
    // partition, as sfdisk reads it.
    ASSERT_TRUE(RowsHold("\t\tYeb_YFS\tYFS\tFresh\t\t")) << Rows();
    EXPECT_EQ(Sfdisk(three), "2048 20480 c\n22528 30000 83\n52528 10000 eb\n");
    EXPECT_TRUE(belowIs(4, "2")) << List().value;

    // The removable device, expanded below the first, loses its medium and
    // gets it back.
    ASSERT_EQ(fControl.PressKey(0x62 /* down */, Y_CONTROL_KEY), Y_OK);
    EXPECT_TRUE(belowIs(7, "3")) << List().value;
    run_hwctl("eject /dev/disk/scsi/030/raw");
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/030\tno media")) << Rows();
    run_hwctl("insert /dev/disk/scsi/030/raw " + loose);
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/030\tmbr\tW95 FAT32 (LBA)")) << Rows();
    EXPECT_TRUE(belowIs(7, "3")) << List().value;
}

// A device's only partition: the raw device when the file system fills the
// device, its own node when it sits in a map past the boot record.
TEST_F(PartwrightTest, TheOnlyPartitionIsMountedFromTheNodeThatHoldsIt)
{
    ASSERT_TRUE(have_tool("mkfs.ext2", "e2fsprogs"));
    std::string one = MakeImage("one.img", "32M", "label: dos\\nstart=2048, type=83\\n");
    ASSERT_EQ(run_shell("mkfs.ext2 -q -F -L ONE -E offset=" + std::to_string(2048 * 512) + " " + one + " 15M").status,
        0);
    std::string whole = MakeImage("whole.img", "16M");
    ASSERT_EQ(run_shell("mkfs.ext2 -q -F -L WHOLE " + whole).status, 0);
    run_hwctl("add-disk " + one + " /dev/disk/scsi/020");
    run_hwctl("add-disk " + whole + " /dev/disk/scsi/030");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/030\tnone")) << Rows();
    const struct {
        int row;
        const char* folder;
        const char* mounted;
    } cases[] = {
        {1, "/ONE", "/dev/disk/scsi/020/0_0\t/ONE\text2"},
        {2, "/WHOLE", "/dev/disk/scsi/030/raw\t/WHOLE\text2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ClickRow(c.row);
        Menu({"Mount", "Mount"});
        EXPECT_TRUE(wait_until([&] { return run_hwctl("mounts").find(c.mounted) != std::string::npos; }, kWait))
            << run_hwctl("mounts");
        EXPECT_TRUE(RowsHold(std::string("\t") + c.folder + "\t")) << Rows();
        Menu({"Unmount", c.folder});
        EXPECT_TRUE(wait_until([&] { return run_hwctl("mounts").find(c.folder) == std::string::npos; }, kWait))
            << run_hwctl("mounts");
    }
}

TEST_F(PartwrightTest, TheFrameIsKeptInTheSettingsFile)
{
    Start();
    std::string folder;
    ASSERT_EQ(find_directory(Y_USER_SETTINGS_DIRECTORY, &folder, true), Y_OK);
    const std::string path = folder + "/Partwright_prefs";
    EXPECT_EQ(read_file(path), "");   // made empty
    EXPECT_EQ(fWindow.frame.LeftTop(), YPoint(6, 25));
    ASSERT_EQ(fControl.Close(fWindow), Y_OK);
    ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
    fTeam = -1;
    std::string saved = read_file(path);
    ASSERT_EQ(saved.size(), 16u);
    float frame[4];
    memcpy(frame, saved.data(), 16);
    EXPECT_EQ(YRect(frame[0], frame[1], frame[2], frame[3]), YRect(6, 25, 606, 242));

    // A frame off the screen or larger than it is ignored; one on it is used.
    const struct {
        YRect stored;
        YPoint expected;
    } cases[] = {
        {YRect(5000, 5000, 5600, 5200), YPoint(6, 25)},
        {YRect(40, 60, 500, 300), YPoint(40, 60)},
        {YRect(40, 60, 50000, 50000), YPoint(6, 25)},
    };
    for (const auto& c : cases) {
        const YRect& stored = c.stored;
        FILE* file = fopen(path.c_str(), "wb");
        float values[4] = {stored.left, stored.top, stored.right, stored.bottom};
        fwrite(values, 4, 4, file);
        fclose(file);
        Start();
        EXPECT_EQ(fWindow.frame.LeftTop(), c.expected);
        ASSERT_EQ(fControl.Close(fWindow), Y_OK);
        ASSERT_EQ(wait_team(fTeam, kWait), Y_OK);
        fTeam = -1;
    }
}

class PartwrightLooks : public PartwrightTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(have_tool("sfdisk", "fdisk"));
        ASSERT_EQ(fServices.StartDisplay("", DisplayBackend::Headless, {"--screen", std::string("800x600x") + GetParam()}),
            Y_OK);
        InstallAddOns(false);
    }
    void Golden(const WindowInfo& window, const std::string& name)
    {
        ASSERT_EQ(fControl.Sync(window), Y_OK);
        EXPECT_TRUE(matches_golden(fControl, window.id, name + "_" + GetParam(), kWait));
    }
};

TEST_P(PartwrightLooks, CollapsedExpandedAndTheContextMenu)
{
    std::string three = MakeImage("three.img", "40M", kThree);
    std::string blank = MakeImage("blank.img", "4M");
    run_hwctl("add-disk " + three + " /dev/disk/scsi/020");
    run_hwctl("add-disk " + blank + " /dev/disk/scsi/030 removable=1");
    run_hwctl("eject /dev/disk/scsi/030/raw");
    Start();
    ASSERT_TRUE(RowsHold("/dev/disk/scsi/030\tno media")) << Rows();
    Golden(fWindow, "partwright_collapsed");
    ClickRow(1);
    ASSERT_EQ(fControl.PressKey(0x62, Y_CONTROL_KEY), Y_OK);
    ASSERT_TRUE(RowsHold("\t\tLinux")) << Rows();
    Golden(fWindow, "partwright_expanded");
    // The context menu, from a secondary click on the row.
    ClickRow(1, 2);
    WindowInfo menu;
    ASSERT_TRUE(wait_until([&] {
        std::vector<WindowInfo> all;
        fControl.ListWindows(&all);
        for (const WindowInfo& w : all)
            if (!w.hidden && w.id != fWindow.id) {
                menu = w;
                return true;
            }
        return false;
    }, kWait));
    Golden(menu, "partwright_context_menu");
    ASSERT_EQ(fControl.PressKey(0x01 /* escape */), Y_OK);
}

TEST_P(PartwrightLooks, TheSurfaceTestAndStatusWindows)
{
    // A slow disk: each read takes long enough to photograph the windows.
    std::string image = MakeImage("slow.img", "4M");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    run_hwctl("slow /dev/disk/scsi/020/raw 8000000");
    fTeam = start_team(bin_path("Partwright"));
    ASSERT_GE(fTeam, 0);
    WindowInfo status;
    ASSERT_TRUE(WindowShown("status", &status));
    Golden(status, "partwright_status");
    ASSERT_EQ(fControl.WaitForWindow("Partwright", kWait, &fWindow), Y_OK);
    ASSERT_EQ(fControl.Activate(fWindow), Y_OK);
    // The first group's read outlasts the pictures.
    run_hwctl("slow /dev/disk/scsi/020/raw 60000000");
    ClickRow(1);
    Menu({"Options", "Surface Test..."});
    WindowInfo test;
    ASSERT_TRUE(WindowShown("test", &test));
    // The first group is being read: its text shows, the bar is empty.
    ASSERT_TRUE(wait_until([&] {
        for (const ViewInfo& v : Views(test))
            if (v.className == "YStatusBar" && v.text.find("block 0") != std::string::npos)
                return true;
        return false;
    }, kWait));
    // Its texts: the device, the total; its picture is not compared (the
    // status bar's first drawing differs by a few pixels from run to run).
    bool titled = false, total = false;
    for (const ViewInfo& v : Views(test)) {
        titled = titled || v.text == "Surface testing: /dev/disk/scsi/020/raw";
        total = total || (v.className == "YStatusBar" && v.text.find("8192 blocks") != std::string::npos);
    }
    EXPECT_TRUE(titled);
    EXPECT_TRUE(total);

}

INSTANTIATE_TEST_SUITE_P(Depths, PartwrightLooks, testing::Values("8", "32"));

}   // namespace
