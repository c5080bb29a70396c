// The device list over simulated disks made from real images: devices,
// sessions and partitions against sfdisk and parted, the "mbr" map add-on's
// records, disks without a map, and corrupt maps refused.

#include <DeviceList.h>
#include <ground/FileCalls.h>
#include <ground/FindDirectory.h>

#include <testing/TestRoot.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace verdan_test;

namespace {

std::string make_image(const std::string& name, const std::string& size)
{
    std::string folder = root_path() + "/scratch";   // removed with the root
    std::filesystem::create_directories(folder);
    std::string path = folder + "/" + name;
    EXPECT_EQ(run_shell("truncate -s " + size + " " + path).status, 0);
    return path;
}

// Links a built map add-on into the system's drive-setup folder.
void install_map_add_on(const std::string& name = "mbr")
{
    std::string folder;
    ASSERT_EQ(find_directory(Y_SYSTEM_ADDONS_DIRECTORY, &folder, true), Y_OK);
    folder += "/drive_setup/partition";
    std::filesystem::create_directories(folder);
    std::error_code ec;
    std::filesystem::remove(folder + "/" + name, ec);
    std::filesystem::create_symlink(add_on_path(name), folder + "/" + name, ec);
    ASSERT_FALSE(ec) << ec.message();
}

struct Expected {
    uint64 start;   // sectors
    uint64 size;
    std::string type;   // sfdisk's hexadecimal type ("83")
};

// The data partitions of an image as sfdisk -J lists them (extended
// containers left out), in its order: primaries, then logical ones.
std::vector<Expected> sfdisk_partitions(const std::string& image)
{
    CommandRun result = run_shell("sfdisk -J " + image + " | python3 -c 'import json,sys; t=json.load(sys.stdin)[\"partitiontable\"];"
                                  "[print(p[\"start\"], p[\"size\"], p[\"type\"]) "
                                  "for p in t[\"partitions\"] if p[\"type\"] not in (\"5\",\"f\",\"85\")]'");
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<Expected> partitions;
    std::istringstream lines(result.output);
    Expected entry;
    while (lines >> entry.start >> entry.size >> entry.type)
        partitions.push_back(entry);
    return partitions;
}

// The label the map gives the partition types used here.
std::string label_of(const std::string& sfdiskType)
{
    static const std::map<std::string, std::string> labels = {
        {"c", "W95 FAT32 (LBA)"}, {"83", "Linux"}, {"7", "HPFS/NTFS/exFAT"}, {"82", "Linux swap"}, {"b", "W95 FAT32"}};
    auto found = labels.find(sfdiskType);
    return found != labels.end() ? found->second : "Type 0x" + std::string(sfdiskType.size() < 2 ? "0" : "") + sfdiskType;
}

// The device list's partitions of one device against sfdisk, and each
// against the driver's partition node of the same name.
void expect_matches_sfdisk(const std::string& image, const std::string& raw)
{
    auto expected = sfdisk_partitions(image);
    ASSERT_FALSE(expected.empty());
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    Device* device = list.DeviceNamed(raw);
    ASSERT_NE(device, nullptr) << raw;
    EXPECT_TRUE(device->HasMedia());
    EXPECT_FALSE(device->IsCD());
    EXPECT_EQ(device->BlockSize(), 512u);
    ASSERT_EQ(device->CountSessions(), 1);
    Session* session = device->SessionAt(0);
    EXPECT_EQ(session->Offset(), 0);
    EXPECT_STREQ(session->PartitionMapName(), "mbr");
    EXPECT_EQ(session->State(), Session::READABLE);
    EXPECT_FALSE(session->VirtualPartitionOnly());
    EXPECT_NE(device->MapFlags()[0], 0);   // the map can be edited
    ASSERT_EQ(session->CountPartitions(), int32(expected.size()));
    for (int32 i = 0; i < session->CountPartitions(); i++) {
        SCOPED_TRACE("partition " + std::to_string(i));
        Partition* partition = session->PartitionAt(i);
        EXPECT_EQ(partition->Index(), i);
        EXPECT_EQ(partition->GetDevice(), device);
        EXPECT_EQ(partition->BlockSize(), 512u);
        EXPECT_EQ(partition->Offset(), expected[size_t(i)].start);
        EXPECT_EQ(partition->Blocks(), expected[size_t(i)].size);
        EXPECT_EQ(partition->Type(), label_of(expected[size_t(i)].type));
        EXPECT_FALSE(partition->Hidden());
        EXPECT_STREQ(partition->MountedAt(), "");
        // No file-system add-on is installed: nothing is identified.
        EXPECT_STREQ(partition->FileSystemShortName(), "unknown");
        EXPECT_STREQ(partition->FileSystemLongName(), "unknown");
        EXPECT_EQ(list.PartitionWithID(partition->UniqueID()), partition);
        // The driver's node of the same name covers the same bytes.
        int fd = sys_open(partition->NodePath().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0) << partition->NodePath();
        virtual_device_info info {};
        ASSERT_EQ(sys_ioctl(fd, DISK_GET_PARTITION_INFO, &info, sizeof(info)), Y_OK);
        EXPECT_EQ(info.offset, partition->ByteOffset());
        EXPECT_EQ(info.size, partition->ByteSize());
        EXPECT_STREQ(info.raw_device, raw.c_str());
        sys_close(fd);
    }
}

// The one whole-device partition a session without a map shows.
void expect_no_map(const std::string& raw, uint64 blocks)
{
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    Device* device = list.DeviceNamed(raw);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->CountSessions(), 1);
    Session* session = device->SessionAt(0);
    EXPECT_STREQ(session->PartitionMapName(), "unknown");
    EXPECT_TRUE(session->VirtualPartitionOnly());
    EXPECT_EQ(device->MapFlags()[0], 0);
    ASSERT_EQ(session->CountPartitions(), 1);
    Partition* whole = session->PartitionAt(0);
    EXPECT_EQ(whole->Offset(), 0u);
    EXPECT_EQ(whole->Blocks(), blocks);
    EXPECT_EQ(uint64(device->Blocks()), blocks);
    EXPECT_STREQ(whole->FileSystemShortName(), "unknown");
}

void write_raw(const std::string& raw, off_t at, const std::string& bytes)
{
    int fd = sys_open(raw.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_write_at(fd, at, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    sys_close(fd);
}

std::string le32(uint32 value)
{
    std::string bytes(4, '\0');
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

// A 16-byte map entry.
std::string map_entry(uint8 flag, uint8 type, uint32 start, uint32 count)
{
    std::string entry(16, '\0');
    entry[0] = char(flag);
    entry[4] = char(type);
    return entry.substr(0, 8) + le32(start) + le32(count);
}

const char* kMapScript = "label: dos\nstart=2048, size=20480, type=c\nstart=22528, size=30000, type=83\n"
                         "start=52528, type=5\nstart=60000, size=10000, type=83\nstart=72000, size=2000, type=7\n";

}   // namespace

TEST(DeviceList, PartitionsAgreeWithSfdisk)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    install_map_add_on();
    std::string image = make_image("sfdisk.img", "64M");
    ASSERT_EQ(run_shell("printf '" + std::string(kMapScript) + "' | sfdisk -q " + image).status, 0);
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    expect_matches_sfdisk(image, "/dev/disk/scsi/020/raw");
}

TEST(DeviceList, PartitionsAgreeWithParted)
{
    if (!have_tool("parted", "parted") || !have_tool("sfdisk", "fdisk"))
        return;
    install_map_add_on();
    std::string image = make_image("parted.img", "48M");
    ASSERT_EQ(run_shell("parted -s " + image + " mklabel msdos mkpart primary fat32 1MiB 9MiB "
                        "mkpart extended 9MiB 40MiB mkpart logical ext2 10MiB 20MiB mkpart logical ext2 21MiB 30MiB")
                  .status, 0);
    run_hwctl("add-disk " + image + " /dev/disk/scsi/030");
    expect_matches_sfdisk(image, "/dev/disk/scsi/030/raw");
}

TEST(DeviceList, EveryDeviceOnceWithUniquePartitionIDs)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    install_map_add_on();
    std::string first = make_image("one.img", "64M");
    std::string second = make_image("two.img", "16M");
    ASSERT_EQ(run_shell("printf '" + std::string(kMapScript) + "' | sfdisk -q " + first).status, 0);
    run_hwctl("add-disk " + first + " /dev/disk/scsi/010");
    run_hwctl("add-disk " + second + " /dev/disk/scsi/040");
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(true), Y_OK);
    std::vector<std::string> names;
    list.EachDevice([&](Device* device) {
        names.push_back(device->Name());
        return false;
    });
    EXPECT_EQ(std::count(names.begin(), names.end(), "/dev/disk/scsi/010/raw"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "/dev/disk/scsi/040/raw"), 1);
    std::vector<int32> ids;
    int32 partitions = 0;
    list.EachPartition([&](Partition* partition) {
        ids.push_back(partition->UniqueID());
        partitions++;
        return false;
    });
    EXPECT_EQ(partitions, 4 + 1);   // the map's four, the blank disk's whole
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(list.PartitionWithID(-1), nullptr);
    // A walk ends on the partition that ended it.
    Partition* logical = list.EachPartition([](Partition* partition) {
        return partition->Type() == std::string("HPFS/NTFS/exFAT");
    });
    ASSERT_NE(logical, nullptr);
    EXPECT_EQ(logical->Index(), 3);
    EXPECT_EQ(logical->NodePath(), "/dev/disk/scsi/010/0_3");
}

TEST(DeviceList, WithoutAMapOrItsAddOnTheSessionIsOnePartition)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    std::string blank = make_image("blank.img", "16M");
    run_hwctl("add-disk " + blank + " /dev/disk/scsi/050");
    std::string mapped = make_image("mapped.img", "64M");
    ASSERT_EQ(run_shell("printf '" + std::string(kMapScript) + "' | sfdisk -q " + mapped).status, 0);
    run_hwctl("add-disk " + mapped + " /dev/disk/scsi/060");
    // No add-on: even a mapped disk is one partition.
    expect_no_map("/dev/disk/scsi/060/raw", 64 * 2048);
    install_map_add_on();
    expect_no_map("/dev/disk/scsi/050/raw", 16 * 2048);
}

// Maps that contradict themselves are not taken for maps: the session shows
// as one unknown partition and nothing of the bad map is listed.
TEST(DeviceList, CorruptMapsAreRefused)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    install_map_add_on();
    // `known`: the boot record alone looks sound, so the map is recognised
    // and then, read against the device, lists nothing.
    struct Case {
        const char* name;
        off_t at;
        std::string bytes;
        bool known;
    };
    const uint32 sectors = 64 * 2048;
    const off_t firstLogical = off_t(52528) * 512;
    const std::vector<Case> cases = {
        {"bad boot flag", 446, std::string(1, '\x13'), false},
        {"entry over the boot record", 446, map_entry(0, 0x83, 0, 100), false},
        {"overlapping primaries", 446 + 16, map_entry(0, 0x83, 10000, 30000), false},
        {"protective entry of a GUID table", 446, map_entry(0, 0xEE, 1, sectors - 1), false},
        {"past the end of the device", 446 + 48, map_entry(0, 0x83, sectors + 10, 100), true},
        // The first logical boot record links to itself.
        {"looping logical chain", firstLogical + 446 + 16, map_entry(0, 0x05, 0, 7472), true},
        {"logical outside its container", firstLogical + 446, map_entry(0, 0x83, 80000, 100), true},
        {"logical boot record unsigned", firstLogical + 510, std::string(2, '\0'), true},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        std::string image = make_image("corrupt" + std::to_string(i) + ".img", "64M");
        ASSERT_EQ(run_shell("printf '" + std::string(kMapScript) + "' | sfdisk -q " + image).status, 0);
        std::string folder = "/dev/disk/scsi/0" + std::to_string(i) + "0";
        run_hwctl("add-disk " + image + " " + folder);
        write_raw(folder + "/raw", cases[i].at, cases[i].bytes);
        DeviceList list;
        ASSERT_EQ(list.RescanDevices(false), Y_OK);
        Device* device = list.DeviceNamed(folder + "/raw");
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->CountSessions(), 1);
        Session* session = device->SessionAt(0);
        if (cases[i].known) {
            EXPECT_STREQ(session->PartitionMapName(), "mbr");
            EXPECT_EQ(session->CountPartitions(), 0);
        } else {
            EXPECT_STREQ(session->PartitionMapName(), "unknown");
            ASSERT_EQ(session->CountPartitions(), 1);
            EXPECT_EQ(session->PartitionAt(0)->Blocks(), uint64(sectors));
        }
        run_hwctl("remove " + folder);
    }
}

// A floppy's map is never read: it is one whole-disk partition even with a
// map on it and the map add-on installed.
TEST(DeviceList, AFloppyIsOnePartition)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    install_map_add_on();
    std::string image = make_image("floppy.img", "1440K");
    ASSERT_EQ(run_shell("printf 'label: dos\\nstart=63, size=2000, type=1\\n' | sfdisk -q " + image).status, 0);
    run_hwctl("add-disk " + image + " /dev/disk/floppy");
    expect_no_map("/dev/disk/floppy/raw", 2880);
    DeviceList list;
    list.RescanDevices(false);
    Device* floppy = list.DeviceNamed("/dev/disk/floppy/raw");
    ASSERT_NE(floppy, nullptr);
    EXPECT_TRUE(floppy->IsFloppy());
    EXPECT_TRUE(floppy->Removable());
}

TEST(DeviceList, AnEjectedMediumHasNoSessions)
{
    std::string image = make_image("removable.img", "8M");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020 removable=1");
    run_hwctl("eject /dev/disk/scsi/020/raw");
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    Device* device = list.DeviceNamed("/dev/disk/scsi/020/raw");
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->HasMedia());
    EXPECT_EQ(device->CountSessions(), 0);
    EXPECT_EQ(list.EachPartition([](Partition*) { return true; }), nullptr);
}

// A first block that cannot be read leaves the session listed as
// unreadable, without partitions, and the device taken as removable and
// writable.
TEST(DeviceList, AnUnreadableFirstBlockLeavesTheSessionWithoutPartitions)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    install_map_add_on();
    std::string image = make_image("bad.img", "64M");
    ASSERT_EQ(run_shell("printf '" + std::string(kMapScript) + "' | sfdisk -q " + image).status, 0);
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020 read_only=1");
    run_hwctl("read-error /dev/disk/scsi/020/raw 0");
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    Device* device = list.DeviceNamed("/dev/disk/scsi/020/raw");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->CountSessions(), 1);
    EXPECT_EQ(device->SessionAt(0)->State(), Session::UNREADABLE);
    EXPECT_EQ(device->SessionAt(0)->CountPartitions(), 0);
    EXPECT_TRUE(device->Removable());
    EXPECT_FALSE(device->ReadOnly());
    // Once the block reads again the map is back.
    run_hwctl("read-error /dev/disk/scsi/020/raw ''");
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    device = list.DeviceNamed("/dev/disk/scsi/020/raw");
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->SessionAt(0)->PartitionMapName(), "mbr");
    EXPECT_EQ(device->SessionAt(0)->CountPartitions(), 4);
    EXPECT_TRUE(device->ReadOnly());
}

// A CD's sessions come only from session add-ons: without one it has none.
TEST(DeviceList, ACdWithoutSessionAddOnsHasNoSessions)
{
    std::string data = make_image("disc.iso", "2M");
    std::string cue = root_path() + "/scratch/disc.cue";
    FILE* sheet = fopen(cue.c_str(), "w");
    ASSERT_NE(sheet, nullptr);
    fputs("FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n", sheet);
    fclose(sheet);
    run_hwctl("add-cd " + cue + " /dev/disk/ide/1/master");
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    Device* cd = list.DeviceNamed("/dev/disk/ide/1/master/raw");
    ASSERT_NE(cd, nullptr);
    EXPECT_TRUE(cd->IsCD());
    EXPECT_TRUE(cd->HasMedia());
    EXPECT_TRUE(cd->ReadOnly());
    EXPECT_EQ(cd->BlockSize(), 2048u);
    EXPECT_EQ(cd->CountSessions(), 0);
}

// A map add-on without entries names a map with no partitions, and a name
// longer than a map name holds is cut, not overrun.
TEST(DeviceList, AMapNameIsCutAndAMapWithoutEntriesListsNone)
{
    install_map_add_on("long_name_map");
    std::string image = make_image("any.img", "8M");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    DeviceList list;
    ASSERT_EQ(list.RescanDevices(false), Y_OK);
    Device* device = list.DeviceNamed("/dev/disk/scsi/020/raw");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->CountSessions(), 1);
    Session* session = device->SessionAt(0);
    EXPECT_STREQ(session->PartitionMapName(), "a partition map format named at");
    EXPECT_EQ(std::string(session->PartitionMapName()).size(), 31u);
    EXPECT_EQ(session->CountPartitions(), 0);
    EXPECT_EQ(session->MapAddOn().substr(session->MapAddOn().rfind('/') + 1), "long_name_map");
    EXPECT_EQ(device->MapFlags()[0], 0);   // it has no flags to give
}
