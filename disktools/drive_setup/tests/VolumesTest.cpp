// The file-system and session add-ons and the mount side of the device
// list: partitions made by mkfs.fat, mke2fs and genisoimage named with their
// volume names, a yfs volume made through libext2fs checked by e2fsck,
// debugfs and blkid, and partitions mounted and unmounted through the list.

#include <DeviceList.h>
#include <FsInfo.h>

#include "DisplayControl.h"
#include "FsAddOn.h"

#include <ground/FileCalls.h>
#include <ground/FindDirectory.h>
#include <ground/SystemRoot.h>

#include <testing/TestRoot.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace verdan_test;
using namespace yeb::display;

namespace {

std::string scratch(const std::string& name)
{
    return scratch_path(name);
}

void shell(const std::string& command)
{
    CommandRun run = run_shell(command);
    ASSERT_EQ(run.status, 0) << command << ":\n" << run.output;
}

void install(const std::string& into, const std::string& builtFolder, const std::vector<std::string>& names)
{
    ASSERT_TRUE(install_system_add_ons(into, builtFolder, names));
}

class Volumes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        install("drive_setup/partition", "", {"mbr"});
        install("drive_setup/fs", "drive_setup/fs/", {"yfs", "ext2", "dos", "iso9660"});
        install("drive_setup/session", "drive_setup/session/", {"cd"});
        install("kernel/file_systems", "file_systems/", {"yfs", "ext2", "dos", "iso9660"});
    }
};

// An MBR disk of four partitions: FAT, ext2, one left empty (to be made
// yfs), and an ext2 one named "a/b".
std::string four_partitions(const std::string& name)
{
    std::string image = scratch(name);
    EXPECT_EQ(run_shell("truncate -s 64M " + image + " && printf 'label: dos\\n"
                  "start=2048, size=20480, type=c\\nstart=22528, size=20480, type=83\\n"
                  "start=43008, size=20480, type=83\\nstart=63488, size=20480, type=e\\n"
                  "start=83968, size=20480, type=83\\n' | sfdisk -q " + image).status, 0);
    EXPECT_EQ(run_shell("mkfs.fat -n FATVOL --offset 2048 " + image + " 20480 >/dev/null").status, 0);
    EXPECT_EQ(run_shell("mkfs.ext2 -q -F -L LINUX -E offset=" + std::to_string(22528 * 512) + " " + image
                  + " 10M").status, 0);
    EXPECT_EQ(run_shell("mkfs.ext2 -q -F -L a/b -E offset=" + std::to_string(63488 * 512) + " " + image
                  + " 10M").status, 0);
    return image;
}

// Makes a yfs volume on a device node as the yfs add-on's dialog does.
void make_yfs_on(const std::string& node, const char* label)
{
    int fd = sys_open(node.c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << node;
    DeviceRange range;
    range.fd = fd;
    range.size = uint64(sys_lseek(fd, 0, SEEK_END));
    EXPECT_EQ(make_yfs(range, label), 0);
    sys_close(fd);
}

Partition* partition_named(const DeviceList& list, const std::string& device, int32 index)
{
    Device* found = list.DeviceNamed(device);
    return found != nullptr && found->CountSessions() > 0 ? found->SessionAt(0)->PartitionAt(index) : nullptr;
}

} // namespace

// Every file system is named by its add-on with its volume name; a yfs
// volume made through libext2fs is an ext2 file system that e2fsck finds
// clean, blkid names and debugfs lists with its attribute store.
TEST_F(Volumes, FileSystemsAreNamedAndAYfsVolumeIsSound)
{
    std::string image = four_partitions("named.img");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    make_yfs_on("/dev/disk/scsi/020/0_2", "Fresh yfs");

    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    struct Expected {
        int32 index;
        const char* key;
        const char* longName;
        const char* volume;
    } expected[] = {
        {0, "dos", "FAT", "FATVOL"},
        {1, "ext2", "ext2", "LINUX"},
        {2, "yfs", "YFS", "Fresh yfs"},
        {3, "ext2", "ext2", "a/b"},
    };
    for (const Expected& e : expected) {
        Partition* partition = partition_named(list, "/dev/disk/scsi/020/raw", e.index);
        ASSERT_NE(partition, nullptr) << e.index;
        EXPECT_STREQ(partition->FileSystemShortName(), e.key) << e.index;
        EXPECT_STREQ(partition->FileSystemLongName(), e.longName) << e.index;
        EXPECT_STREQ(partition->VolumeName(), e.volume) << e.index;
        EXPECT_EQ(partition->Mountable(), std::string(e.key) != "unknown") << e.index;
    }

    std::string offset = std::to_string(43008 * 512);
    CommandRun blkid = run_shell("blkid -p -O " + offset + " -o export " + image);
    EXPECT_NE(blkid.output.find("TYPE=ext2"), std::string::npos) << blkid.output;
    EXPECT_NE(blkid.output.find("LABEL=Fresh\\ yfs"), std::string::npos) << blkid.output;
    std::string part = scratch("yfs.part");
    shell("dd if=" + image + " of=" + part + " bs=512 skip=43008 count=20480 status=none");
    CommandRun check = run_shell("e2fsck -fn " + part + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    CommandRun listing = run_shell("debugfs -R 'ls -l /' " + part + " 2>&1");
    EXPECT_NE(listing.output.find(kYfsStoreName), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("lost+found"), std::string::npos) << listing.output;
}

// A CD's data track is a session with its ISO 9660 volume.
TEST_F(Volumes, ACdSessionIsNamed)
{
    std::string content = scratch("cd-content");
    std::filesystem::create_directories(content);
    std::ofstream(content + "/readme.txt") << "on the disc\n";
    shell("genisoimage -quiet -V DISC01 -o " + scratch("disc.iso") + " " + content);
    std::ofstream(scratch("disc.cue")) << "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    run_hwctl("add-cd " + scratch("disc.cue") + " /dev/disk/scsi/040");
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    Device* cd = list.DeviceNamed("/dev/disk/scsi/040/raw");
    ASSERT_NE(cd, nullptr);
    ASSERT_EQ(cd->CountSessions(), 1);
    Session* session = cd->SessionAt(0);
    EXPECT_EQ(session->Offset(), 0);
    EXPECT_EQ(uint64(session->Blocks()) * 2048, std::filesystem::file_size(scratch("disc.iso")));
    ASSERT_EQ(session->CountPartitions(), 1);
    Partition* partition = session->PartitionAt(0);
    EXPECT_STREQ(partition->FileSystemShortName(), "iso9660");
    EXPECT_STREQ(partition->VolumeName(), "DISC01");
    EXPECT_STREQ(session->PartitionMapName(), "none");
    EXPECT_EQ(partition->MountDevice(), "/dev/disk/scsi/040/raw");
}

// Partitions mounted through the list get their mount points from their
// volume names ("/" as ":", a counter past a taken folder); the list
// follows mounts made elsewhere, and unmounting clears them.
TEST_F(Volumes, TheDeviceListMountsAndFollowsMounts)
{
    std::string image = four_partitions("mounted.img");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/030");
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    list.UpdateMountingInfo();
    EXPECT_EQ(list.EachMountedPartition([](Partition*) { return true; }), nullptr);

    Partition* linux = partition_named(list, "/dev/disk/scsi/030/raw", 1);
    Partition* slashed = partition_named(list, "/dev/disk/scsi/030/raw", 3);
    Partition* empty = partition_named(list, "/dev/disk/scsi/030/raw", 2);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->FileSystemShortName(), "unknown");
    EXPECT_FALSE(empty->Mountable());
    Partition* fat = partition_named(list, "/dev/disk/scsi/030/raw", 0);
    ASSERT_TRUE(linux != nullptr && slashed != nullptr && fat != nullptr);
    EXPECT_EQ(linux->MountDevice(), "/dev/disk/scsi/030/0_1");
    ASSERT_EQ(linux->Mount(), Y_OK);
    EXPECT_STREQ(linux->MountedAt(), "/LINUX");
    EXPECT_EQ(linux->Mounted(), Y_OK);
    EXPECT_EQ(linux->VolumeDeviceID(), int32(dev_for_path("/LINUX")));
    // A taken folder: the name gets a counter.
    std::filesystem::create_directories(root_path() + "/a:b");
    std::ofstream(root_path() + "/a:b/kept.txt") << "not a mount point";
    ASSERT_EQ(slashed->Mount(), Y_OK);
    EXPECT_STREQ(slashed->MountedAt(), "/a:b1");
    // The FAT partition is mounted behind the list's back.
    std::filesystem::create_directories(root_path() + "/elsewhere");
    ASSERT_EQ(mount("dos", "/elsewhere", "/dev/disk/scsi/030/0_0", 0, nullptr, 0), Y_OK);

    DeviceList again;
    ASSERT_EQ(again.RescanDevices(false), Y_OK);
    again.UpdateMountingInfo();
    std::vector<std::string> mounted;
    again.EachMountedPartition([&](Partition* p) {
        mounted.push_back(p->MountedAt());
        return false;
    });
    EXPECT_EQ(mounted, (std::vector<std::string> {"/elsewhere", "/LINUX", "/a:b1"}));
    std::vector<int32> mountable;
    again.EachMountablePartition([&](Partition* p) {
        mountable.push_back(p->Index());
        return false;
    });
    EXPECT_TRUE(mountable.empty());   // the third one holds no file system
    std::vector<int32> initializable;
    again.EachInitializablePartition([&](Partition* p) {
        initializable.push_back(p->Index());
        return false;
    });
    EXPECT_EQ(initializable, (std::vector<int32> {2}));

    Partition* fatAgain = partition_named(again, "/dev/disk/scsi/030/raw", 0);
    ASSERT_EQ(fatAgain->Unmount(), Y_OK);
    ASSERT_EQ(linux->Unmount(), Y_OK);
    ASSERT_EQ(slashed->Unmount(), Y_OK);
    EXPECT_STREQ(linux->MountedAt(), "");
    again.UpdateMountingInfo();
    EXPECT_EQ(again.EachMountedPartition([](Partition*) { return true; }), nullptr);
    EXPECT_EQ(fat->Mounted(), Y_ENTRY_NOT_FOUND);
}

// A FAT volume made over a whole disk, without a map, signs its boot sector
// as a boot record does: it is one partition holding that volume, named and
// mounted as such, while an empty map that sfdisk writes stays a map.
TEST_F(Volumes, AFatVolumeOverTheWholeDiskIsNoPartitionMap)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    std::string whole = scratch("whole-fat.img");
    shell("truncate -s 16M " + whole + " && mkfs.fat -n WHOLEFAT " + whole + " >/dev/null");
    run_hwctl("add-disk " + whole + " /dev/disk/scsi/040");
    std::string empty = scratch("empty-map.img");
    shell("truncate -s 16M " + empty + " && printf 'label: dos\\n' | sfdisk -q " + empty);
    run_hwctl("add-disk " + empty + " /dev/disk/scsi/050");

    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    Device* device = list.DeviceNamed("/dev/disk/scsi/040/raw");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->CountSessions(), 1);
    EXPECT_STREQ(device->SessionAt(0)->PartitionMapName(), "none");
    ASSERT_EQ(device->SessionAt(0)->CountPartitions(), 1);
    Partition* fat = device->SessionAt(0)->PartitionAt(0);
    EXPECT_STREQ(fat->FileSystemShortName(), "dos");
    EXPECT_STREQ(fat->FileSystemLongName(), "FAT");
    EXPECT_STREQ(fat->VolumeName(), "WHOLEFAT");
    EXPECT_EQ(fat->Blocks(), uint64(16 * 2048));
    ASSERT_TRUE(fat->Mountable());
    ASSERT_EQ(fat->Mount(), Y_OK);
    EXPECT_STREQ(fat->MountedAt(), "/WHOLEFAT");
    EXPECT_EQ(fat->Mounted(), Y_OK);
    EXPECT_EQ(fat->Unmount(), Y_OK);

    Device* mapped = list.DeviceNamed("/dev/disk/scsi/050/raw");
    ASSERT_NE(mapped, nullptr);
    ASSERT_EQ(mapped->CountSessions(), 1);
    EXPECT_STREQ(mapped->SessionAt(0)->PartitionMapName(), "mbr");
    EXPECT_EQ(mapped->SessionAt(0)->CountPartitions(), 0);
}

// Answers the yfs dialog that the probe team's request opens: checks the
// offered name, types `typed` over it and clicks the button of that name;
// the probe then writes `answer` to its result file and ends.
static void answer_dialog(const std::vector<std::string>& probeArguments, const std::string& resultFile,
    const char* offered, const char* typed, const char* button, const char* answer)
{
    const bigtime_t kWait = 30000000;
    DisplayControl control;
    team_id probe = start_team(test_bin_path("initialize_probe"), probeArguments);
    ASSERT_GE(probe, 0);
    WindowInfo dialog;
    ASSERT_EQ(control.WaitForWindow("Initialize", kWait, &dialog), Y_OK);
    ASSERT_EQ(control.Activate(dialog), Y_OK);
    std::vector<ViewInfo> views;
    ASSERT_EQ(control.ListViews(dialog, &views, nullptr, DisplayControl::kWholeTexts), Y_OK);
    YPoint where;
    bool found = false;
    for (const ViewInfo& v : views) {
        if (v.name == "name") {
            EXPECT_NE(v.text.find(offered), std::string::npos) << v.text;
        }
        if (v.name == button) {
            where = YPoint(dialog.frame.left + (v.frame.left + v.frame.right) / 2,
                dialog.frame.top + (v.frame.top + v.frame.bottom) / 2);
            found = true;
        }
    }
    ASSERT_TRUE(found) << button;
    ASSERT_EQ(control.Type(typed), Y_OK);
    ASSERT_EQ(control.Sync(dialog), Y_OK);
    ASSERT_EQ(control.Click(where), Y_OK);
    EXPECT_EQ(wait_team(probe, kWait), Y_OK);
    EXPECT_EQ(read_file(resultFile), answer);
}

// The yfs add-on's dialog, asked as the disk tool asks it from another
// team's window: the offered name replaced by the typed one, Initialize
// clicked, the answer's result true, and the new volume on the partition
// with that name; Cancel answers false and leaves the partition alone.
TEST_F(Volumes, TheYfsDialogInitializesWithTheTypedName)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("800x600"), Y_OK);
    std::string image = four_partitions("dialog.img");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/050");
    for (const char* button : {"cancel", "initialize"}) {
        SCOPED_TRACE(button);
        std::string result = scratch(std::string("answer-") + button);
        answer_dialog({add_on_path("drive_setup/fs/yfs"), "/dev/disk/scsi/050/0_2", result, "Old Name"}, result,
            "Old Name", "Typed Name", button, std::string(button) == "cancel" ? "result=0" : "result=1");
    }
    CommandRun blkid = run_shell("blkid -p -O " + std::to_string(43008 * 512) + " -o export " + image);
    EXPECT_NE(blkid.output.find("LABEL=Typed\\ Name"), std::string::npos) << blkid.output;
    std::string part = scratch("dialog.part");
    shell("dd if=" + image + " of=" + part + " bs=512 skip=43008 count=20480 status=none");
    CommandRun check = run_shell("e2fsck -fn " + part + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    // The partition beside it is untouched.
    CommandRun beside = run_shell("blkid -p -O " + std::to_string(63488 * 512) + " -o export " + image);
    EXPECT_NE(beside.output.find("LABEL=a/b"), std::string::npos) << beside.output;
}

// Partition::Initialize as the installer calls it: the dialog's answer goes
// to the installer's window with its code, the call returns once the window
// has it; Cancel sets the cancelled flag and leaves the partition alone.
TEST_F(Volumes, APartitionIsInitializedForTheInstallersWindow)
{
    Services services;
    ASSERT_EQ(services.StartDisplay("800x600"), Y_OK);
    std::string image = four_partitions("install.img");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/060");
    for (const char* button : {"cancel", "initialize"}) {
        SCOPED_TRACE(button);
        std::string result = scratch(std::string("install-") + button);
        bool cancel = std::string(button) == "cancel";
        // The old volume name is offered.
        answer_dialog({"--partition", "/dev/disk/scsi/060/raw", "1", result}, result, "LINUX", "Installed", button,
            cancel ? "status=0 cancelled=1" : "status=0 cancelled=0");
        CommandRun blkid = run_shell("blkid -p -O " + std::to_string(22528 * 512) + " -o export " + image);
        EXPECT_NE(blkid.output.find(cancel ? "LABEL=LINUX" : "LABEL=Installed"), std::string::npos) << blkid.output;
    }
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    Partition* partition = partition_named(list, "/dev/disk/scsi/060/raw", 1);
    ASSERT_NE(partition, nullptr);
    EXPECT_STREQ(partition->FileSystemShortName(), "yfs");
    EXPECT_STREQ(partition->VolumeName(), "Installed");
}
