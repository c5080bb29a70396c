// Disks: partition nodes against sfdisk and parted, file systems written
// through a partition node and checked by their own tools, geometry, eject,
// rescan, virtual nodes and injected faults.

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"
#include "ground/Machine.h"

#include <testing/TestRoot.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace verdan_test;

namespace {

// Attaches image files as drives with hwctl, which runs as a separate process, then checks the
// resulting nodes through sys_ calls made here and through the records hwctl prints. Expected
// values come from sfdisk, parted, the file system tools or numbers worked out from the image
// size. The tests share one root and one machine: a listener removes the disks and CDs a test
// added, but image files and the floppy drive's medium carry over, so tests use their own image
// names and set the floppy's state before relying on it.
std::string hwctl(const std::string& arguments)
{
    CommandRun result = run_shell(bin_path("hwctl") + " " + arguments);
    EXPECT_EQ(result.status, 0) << "hwctl " << arguments << ": " << result.output;
    return result.output;
}

// Turns the "key=value" lines of hwctl info into a map, splitting at the first equals sign and
// passing over lines without one. Looking up a missing key with [] gives an empty string, so a
// comparison fails instead of crashing.
std::map<std::string, std::string> info(const std::string& node)
{
    std::map<std::string, std::string> records;
    std::istringstream lines(hwctl("info " + node));
    std::string line;
    while (std::getline(lines, line)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            records[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return records;
}

// Creates the folder on demand; when it exists already, mkdir fails and that result is ignored.
std::string scratch(const std::string& name)
{
    std::string folder = root_path() + "/scratch";   // removed with the root
    mkdir(folder.c_str(), 0700);
    return folder + "/" + name;
}

// truncate makes a new file that reads as zeros, but keeps the contents of one that exists. A name
// used twice would therefore bring an old partition table along.
std::string make_image(const std::string& name, const std::string& size)
{
    std::string path = scratch(name);
    EXPECT_EQ(run_shell("truncate -s " + size + " " + path).status, 0);
    return path;
}

// The drives a test adds go when it ends, whatever it ended with, so that
// the tests of this program also run one after the other in one process
// (they share its root and so its machine).
class DrivesAddedGo : public ::testing::EmptyTestEventListener {
    // The drives present now are the ones OnTestEnd has to leave alone.
    void OnTestStart(const ::testing::TestInfo&) override { fBefore = Drives(); }
    // Runs after failed tests too. It calls run_shell directly, not the hwctl helper, so the
    // outcome of a removal adds no failure to a test.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const std::string& drive : Drives()) {
            if (fBefore.count(drive) == 0)
                run_shell(bin_path("hwctl") + " remove " + drive);
        }
    }
    // Loads the description afresh at each call, because hwctl changes the machine from another
    // process. Floppy drives are not listed, so they are never removed.
    static std::set<std::string> Drives()
    {
        std::set<std::string> drives;
        MachineDescription machine;
        if (load_machine_description(&machine) != Y_OK)
            return drives;
        for (const char* kind : {"disk", "cd"}) {
            for (const MachineDevice* device : machine.OfKind(kind))
                drives.insert(device->name);
        }
        return drives;
    }
    std::set<std::string> fBefore;
};

// Initialising this constant registers the listener before main runs the tests. The value itself
// carries nothing; googletest owns the listener and deletes it.
const bool kDrivesAddedGo = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrivesAddedGo);
    return true;
}();

// Matches the driver's record byte for byte: four 32-bit values and four bytes leave no padding,
// so memcmp can compare whole records.
struct Geometry {
    uint32 bytesPerSector, sectorsPerTrack, cylinders, heads;
    uint8 type, removable, readOnly, writeOnce;
};
static_assert(sizeof(Geometry) == 20, "the geometry record is 20 bytes");

// Without the packed attribute the 64-bit members would round the size up from 284 to 288 and the
// record would no longer fit the control.
struct VirtualInfo {
    uint64 offset;
    uint64 size;
    uint32 blockSize;
    int32 session;
    int32 partition;
    char raw[256];
} __attribute__((packed));
static_assert(sizeof(VirtualInfo) == 284, "the partition record is 284 bytes");

// (start, size) in bytes of each partition as sfdisk -J reports it.
std::vector<std::pair<uint64, uint64>> sfdisk_partitions(const std::string& image)
{
    // Converts sectors to bytes with the table's own sector size, 512 if none is given. Types 5, f
    // and 85 are extended containers, which get no node, so they are left out.
    CommandRun result = run_shell("sfdisk -J " + image + " | python3 -c 'import json,sys; t=json.load(sys.stdin)[\"partitiontable\"];"
                     "[print(p[\"start\"]*t.get(\"sectorsize\",512), p[\"size\"]*t.get(\"sectorsize\",512)) "
                     "for p in t[\"partitions\"] if p[\"type\"] not in (\"5\",\"f\",\"85\")]'");
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::pair<uint64, uint64>> partitions;
    std::istringstream lines(result.output);
    uint64 start, size;
    while (lines >> start >> size)
        partitions.emplace_back(start, size);
    return partitions;
}

// Reads in a loop because one call may return less than was asked for. It stops at the end or at
// an error and cuts the result to what arrived, so callers learn from its size where the node
// ended.
std::string read_node(const std::string& node, uint64 size)
{
    int fd = sys_open(node.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << node;
    std::string data(size, '\0');
    uint64 done = 0;
    while (fd >= 0 && done < size) {
        ssize_t n = sys_read(fd, data.data() + done, size - done);
        if (n <= 0)
            break;
        done += uint64(n);
    }
    sys_close(fd);
    data.resize(done);
    return data;
}

// The ASSERT leaves this function only; the calling test goes on and finds the difference when it
// reads back.
void write_node(const std::string& node, const std::string& data)
{
    int fd = sys_open(node.c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << node;
    EXPECT_EQ(sys_write(fd, data.data(), data.size()), ssize_t(data.size()));
    sys_close(fd);
}

void write_file(const std::string& path, const std::string& data)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
}

}   // namespace

TEST(Disk, PartitionNodesMatchSfdisk)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    std::string image = make_image("sfdisk.img", "64M");
    // Sizes are in 512-byte sectors. The entry at 52528 is an extended container without a given
    // size, and the partitions at 60000 and 72000 are logical ones inside it.
    ASSERT_EQ(run_shell("printf 'label: dos\\nstart=2048, size=20480, type=c\\nstart=22528, size=30000, type=83\\n"
                  "start=52528, type=5\\nstart=60000, size=10000, type=83\\nstart=72000, size=2000, type=83\\n'"
                  " | sfdisk -q " + image).status, 0);
    hwctl("add-disk " + image + " /dev/disk/ide/0/master");
    auto expected = sfdisk_partitions(image);
    ASSERT_EQ(expected.size(), 4u);
    for (size_t i = 0; i < expected.size(); i++) {
        // Node numbers run on without a gap for the container: the logical partition at sector
        // 60000 is 0_2, directly after the primary 0_1.
        std::string node = "/dev/disk/ide/0/master/0_" + std::to_string(i);
        SCOPED_TRACE(node);
        auto records = info(node);
        EXPECT_EQ(records["offset"], std::to_string(expected[i].first));
        EXPECT_EQ(records["size"], std::to_string(expected[i].second));
        EXPECT_EQ(records["partition"], std::to_string(i));
        EXPECT_EQ(records["raw"], "/dev/disk/ide/0/master/raw");
        // The same through the partition control itself.
        int fd = sys_open(node.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        VirtualInfo record;
        ASSERT_EQ(sys_ioctl(fd, 9, &record, sizeof(record)), Y_OK);
        EXPECT_EQ(record.offset, expected[i].first);
        EXPECT_EQ(record.size, expected[i].second);
        EXPECT_EQ(sys_lseek(fd, 0, SEEK_END), off_t(expected[i].second));
        sys_close(fd);
    }
    struct stat entry;
    // Five entries were written but four nodes are expected; a fifth would mean the container had
    // been given one.
    EXPECT_NE(sys_stat("/dev/disk/ide/0/master/0_4", &entry), 0);
    // The raw node does not answer the partition control.
    int raw = sys_open("/dev/disk/ide/0/master/raw", O_RDONLY);
    VirtualInfo record;
    EXPECT_EQ(sys_ioctl(raw, 9, &record, sizeof(record)), Y_BAD_VALUE);
    sys_close(raw);
}

TEST(Disk, PartitionNodesMatchParted)
{
    if (!have_tool("parted", "parted"))
        return;
    std::string image = make_image("parted.img", "48M");
    // parted numbers the primary 1, the container 2 and the logical partitions 5 and 6; the nodes
    // for these are 0_0, 0_1 and 0_2.
    ASSERT_EQ(run_shell("parted -s " + image + " mklabel msdos mkpart primary fat32 1MiB 9MiB "
                  "mkpart extended 9MiB 40MiB mkpart logical ext2 10MiB 20MiB mkpart logical ext2 21MiB 30MiB").status, 0);
    CommandRun printed = run_shell("parted -s -m " + image + " unit B print");
    ASSERT_EQ(printed.status, 0) << printed.output;
    std::vector<std::pair<std::string, std::string>> expected;
    std::istringstream lines(printed.output);
    std::string line;
    while (std::getline(lines, line)) {
        // "1:1048576B:9437183B:8388608B:fat32::lba;"
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ':'))
            fields.push_back(field);
        if (fields.size() < 5 || fields[0].empty() || !isdigit((unsigned char)fields[0][0]) || fields[0] == "2")
            continue;   // the header lines and the extended container
        // Takes the start and the size, not the end between them, and drops the unit: "1048576B"
        // becomes "1048576", the form hwctl info prints.
        expected.emplace_back(fields[1].substr(0, fields[1].size() - 1), fields[3].substr(0, fields[3].size() - 1));
    }
    ASSERT_EQ(expected.size(), 3u) << printed.output;
    hwctl("add-disk " + image + " /dev/disk/scsi/030");
    for (size_t i = 0; i < expected.size(); i++) {
        auto records = info("/dev/disk/scsi/030/0_" + std::to_string(i));
        EXPECT_EQ(records["offset"], expected[i].first) << i;
        EXPECT_EQ(records["size"], expected[i].second) << i;
    }
}

TEST(Disk, FileSystemsWrittenThroughAPartitionNodeReadBack)
{
    if (!have_tool("sfdisk", "fdisk") || !have_tool("mkfs.fat", "dosfstools") || !have_tool("fsck.fat", "dosfstools")
        || !have_tool("mke2fs", "e2fsprogs") || !have_tool("dumpe2fs", "e2fsprogs") || !have_tool("file", "file"))
        return;
    std::string image = make_image("fs.img", "40M");
    // Each partition is 32768 sectors, 16 MiB, exactly the size of the file systems made below.
    // The first ends at sector 34816 and the second starts at 36864, leaving a gap between them.
    ASSERT_EQ(run_shell("printf 'label: dos\\nstart=2048, size=32768, type=c\\nstart=36864, size=32768, type=83\\n' | sfdisk -q "
                  + image).status, 0);
    hwctl("add-disk " + image + " /dev/disk/ide/0/slave");

    std::string fat = scratch("fat.img");
    // mkfs.fat -C creates its file and refuses one that exists.
    unlink(fat.c_str());
    ASSERT_EQ(run_shell("mkfs.fat -C -n VERDAN " + fat + " 16384").status, 0);
    std::string ext = scratch("ext.img");
    unlink(ext.c_str());
    ASSERT_EQ(run_shell("mke2fs -q -F -t ext2 -L verdan " + ext + " 16M").status, 0);

    const struct {
        const char* node;
        std::string source;
        std::string check;
        const char* expect;
    } cases[] = {
        {"/dev/disk/ide/0/slave/0_0", fat, "fsck.fat -n", "files"},
        {"/dev/disk/ide/0/slave/0_1", ext, "dumpe2fs -h", "verdan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        std::string data = read_file(c.source);
        ASSERT_EQ(data.size(), 16u * 1024 * 1024);
        write_node(c.node, data);
        std::string back = scratch("back.img");
        // The tools examine a copy read back through the node, so they judge what the driver
        // stored and returned, not the source image.
        write_file(back, read_node(c.node, data.size()));
        EXPECT_EQ(read_file(back), data);
        CommandRun checked = run_shell(c.check + " " + back);
        EXPECT_EQ(checked.status, 0) << checked.output;
        EXPECT_NE(checked.output.find(c.expect), std::string::npos) << checked.output;
        CommandRun typed = run_shell("file -b " + back);
        EXPECT_NE(typed.output.find(c.source == fat ? "FAT" : "ext2"), std::string::npos) << typed.output;
    }
    // Writes stay inside their partition.
    int fd = sys_open("/dev/disk/ide/0/slave/0_0", O_RDWR);
    ASSERT_GE(fd, 0);
    // A write that starts two bytes before the end is cut to those two bytes; one that starts at
    // the end fails. Otherwise data would spill into the sectors after the partition.
    EXPECT_EQ(sys_write_at(fd, 16 * 1024 * 1024 - 2, "abcd", 4), 2);
    EXPECT_EQ(sys_write_at(fd, 16 * 1024 * 1024, "abcd", 4), -1);
    EXPECT_EQ(errno, Y_DEVICE_FULL);
    sys_close(fd);
}

TEST(Disk, GeometryOfEachKindOfDrive)
{
    std::string floppy = make_image("floppy.img", "1440K");
    std::string disk = make_image("disk.img", "64M");
    // 1000K is 2000 sectors, which is the 10 x 4 x 50 given to add-disk below.
    std::string odd = make_image("odd.img", "1000K");
    hwctl("insert /dev/disk/floppy " + floppy);
    hwctl("add-disk " + disk + " /dev/disk/ide/1/master read_only=1");
    hwctl("add-disk " + odd + " /dev/disk/scsi/050 sectors=10 heads=4 cylinders=50");
    // Expected values multiply back to the image size: 18 x 80 x 2 = 2880 sectors for the floppy,
    // and 32 x 32 x 128 = 131072 sectors, 64 MiB, for the disk added without a geometry.
    const struct {
        const char* node;
        Geometry expected;
    } cases[] = {
        {"/dev/disk/floppy/raw", {512, 18, 80, 2, 0, 1, 0, 0}},
        {"/dev/disk/ide/1/master/raw", {512, 32, 32, 128, 0, 0, 1, 0}},
        {"/dev/disk/scsi/050/raw", {512, 10, 50, 4, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        int fd = sys_open(c.node, O_RDONLY);
        ASSERT_GE(fd, 0);
        Geometry g;
        // With the filler, a field the driver does not set shows up in the memcmp.
        memset(&g, 0xEE, sizeof(g));
        ASSERT_EQ(sys_ioctl(fd, 7, &g, sizeof(g)), Y_OK);
        EXPECT_EQ(memcmp(&g, &c.expected, sizeof(g)), 0)
            << g.bytesPerSector << " " << g.sectorsPerTrack << " " << g.cylinders << " " << g.heads << " "
            << int(g.type) << " " << int(g.removable) << " " << int(g.readOnly);
        EXPECT_EQ(sys_ioctl(fd, 7, &g, 12), Y_BAD_VALUE);   // too small a record
        sys_close(fd);
    }
    auto records = info("/dev/disk/floppy/raw");
    EXPECT_EQ(records["sectors_per_track"], "18");
    EXPECT_EQ(records["removable"], "1");
    // A read-only drive refuses writes.
    int fd = sys_open("/dev/disk/ide/1/master/raw", O_RDWR);
    // Opening for writing succeeds on a read-only drive; the refusal comes with the write.
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_write(fd, "x", 1), -1);
    EXPECT_EQ(errno, Y_READ_ONLY_DEVICE);
    sys_close(fd);
}

TEST(Disk, EjectAndInsert)
{
    std::string floppy = make_image("eject.img", "1440K");
    std::string fixed = make_image("fixed.img", "8M");
    hwctl("add-disk " + fixed + " /dev/disk/ide/0/master");
    // An earlier test may have left a medium in the floppy drive, and the checks below start from
    // an empty one.
    hwctl("eject /dev/disk/floppy");
    int fd = sys_open("/dev/disk/floppy/raw", O_RDONLY);
    ASSERT_GE(fd, 0);
    Geometry g;
    char block[512];
    // No medium yet.
    EXPECT_EQ(sys_ioctl(fd, 7, &g, sizeof(g)), Y_DEV_UNREADABLE);
    EXPECT_EQ(sys_read_at(fd, 0, block, sizeof(block)), -1);
    EXPECT_EQ(errno, Y_DEV_UNREADABLE);
    // Inserted by hwctl while the node is open.
    hwctl("insert /dev/disk/floppy/raw " + floppy);
    // The descriptor opened on the empty drive now reaches the new medium, with no need to open
    // the node again.
    EXPECT_EQ(sys_ioctl(fd, 7, &g, sizeof(g)), Y_OK);
    EXPECT_EQ(sys_read_at(fd, 0, block, sizeof(block)), 512);
    // Ejected by the program.
    EXPECT_EQ(sys_ioctl(fd, 12), Y_OK);
    EXPECT_EQ(sys_ioctl(fd, 7, &g, sizeof(g)), Y_DEV_UNREADABLE);
    EXPECT_EQ(info("/dev/disk/floppy/raw")["medium"], "none");
    sys_close(fd);
    // A fixed disk does not eject.
    fd = sys_open("/dev/disk/ide/0/master/raw", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_ioctl(fd, 12), Y_NOT_ALLOWED);
    // The refused eject must leave the medium in place.
    EXPECT_EQ(sys_ioctl(fd, 7, &g, sizeof(g)), Y_OK);
    sys_close(fd);
}

TEST(Disk, RescanFindsChangedPartitionTablesAndTheIdeTable)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    std::string image = make_image("rescan.img", "32M");
    hwctl("add-disk " + image + " /dev/disk/ide/0/master");
    struct stat entry;
    // The image is still blank, so there is no partition table to make nodes from.
    EXPECT_NE(sys_stat("/dev/disk/ide/0/master/0_0", &entry), 0);
    // sfdisk writes to the image file itself, past the driver, so the rescan below has to find the
    // new table.
    ASSERT_EQ(run_shell("printf 'label: dos\\nstart=2048, size=8192, type=83\\n' | sfdisk -q " + image).status, 0);
    int rescan = sys_open("/dev/disk/ide/rescan", O_RDONLY);
    ASSERT_GE(rescan, 0);
    EXPECT_EQ(sys_ioctl(rescan, 10000), Y_OK);
    EXPECT_EQ(sys_stat("/dev/disk/ide/0/master/0_0", &entry), 0);
    // A partition's node reports a size of 0 to stat, unlike the raw node checked at the end.
    EXPECT_EQ(entry.st_size, 0);
    int32 table[6];
    ASSERT_EQ(sys_ioctl(rescan, 10049, table, sizeof(table)), Y_OK);
    EXPECT_EQ(table[1], 0);      // a disk on the first bus's master
    EXPECT_EQ(table[5], 0x1F);   // nothing on the second bus's slave
    sys_close(rescan);
    // The raw node reports the medium's size.
    ASSERT_EQ(sys_stat("/dev/disk/ide/0/master/raw", &entry), 0);
    EXPECT_EQ(entry.st_size, 32 * 1024 * 1024);
}

TEST(Disk, ReadErrorsAndSlowMediaInjected)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    std::string image = make_image("faults.img", "16M");
    ASSERT_EQ(run_shell("printf 'label: dos\\nstart=2048, size=8192, type=83\\n' | sfdisk -q " + image).status, 0);
    hwctl("add-disk " + image + " /dev/disk/ide/0/master");
    // The list takes ranges and single blocks, counted in 512-byte blocks from the start of the
    // disk, not of a partition.
    hwctl("read-error /dev/disk/ide/0/master 2100-2101,5000");
    // The delay stays on for the reads below, whose results must be the same as without it.
    hwctl("slow /dev/disk/ide/0/master 1000");
    int raw = sys_open("/dev/disk/ide/0/master/raw", O_RDWR);
    int part = sys_open("/dev/disk/ide/0/master/0_0", O_RDONLY);
    ASSERT_GE(raw, 0);
    ASSERT_GE(part, 0);
    char block[1024];
    // Covers the blocks beside a bad range as well as those in it, and reads the same bad block
    // through the raw node and the partition, which starts at block 2048.
    const struct {
        int fd;
        off_t at;
        size_t size;
        bool fails;
    } cases[] = {
        {raw, 2099 * 512, 512, false},
        {raw, 2100 * 512, 512, true},
        {raw, 2099 * 512, 1024, true},   // touches the bad block
        {raw, 2102 * 512, 512, false},
        {raw, 5000 * 512, 512, true},
        {part, 52 * 512, 512, true},     // partition block 52 is disk block 2100
        {part, 51 * 512, 512, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at / 512);
        // A read that touches a bad block fails as a whole: the 1024 bytes from block 2099 give
        // -1, although the first half is readable.
        ssize_t result = sys_read_at(c.fd, c.at, block, c.size);
        if (c.fails) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(errno, Y_IO_ERROR);
        } else {
            EXPECT_EQ(result, ssize_t(c.size));
        }
    }
    // Writes still reach a bad block (as a drive would remap it).
    EXPECT_EQ(sys_write_at(raw, 2100 * 512, block, 512), 512);
    // The successful write does not take the block off the list.
    EXPECT_EQ(info("/dev/disk/ide/0/master/raw")["bad_sectors"], "2100-2101,5000");
    hwctl("read-error /dev/disk/ide/0/master ''");
    hwctl("slow /dev/disk/ide/0/master 0");
    // Block 2100 failed above and reads again once the faults are taken away.
    EXPECT_EQ(sys_read_at(raw, 2100 * 512, block, 512), 512);
    sys_close(raw);
    sys_close(part);
}

TEST(Disk, VirtualNodesMadeByThePartitionControl)
{
    std::string image = make_image("virtual.img", "8M");
    {
        std::string pattern;
        // The pattern is 8192 bytes, twice the size of the node made over it, so a read that ran
        // past the node's end would bring back more letters.
        for (int i = 0; i < 8192; i++)
            pattern += char('a' + i % 26);
        // "r+b" changes the bytes in place and keeps the image at 8 MiB.
        FILE* f = fopen(image.c_str(), "r+b");
        fseek(f, 1024 * 1024, SEEK_SET);
        fwrite(pattern.data(), 1, pattern.size(), f);
        fclose(f);
    }
    hwctl("add-disk " + image + " /dev/disk/scsi/010");
    const char* node = "/dev/disk/scsi/010/0_3";
    EXPECT_EQ(sys_unlink(node), -1);
    EXPECT_EQ(errno, Y_ENTRY_NOT_FOUND);
    // O_CREAT makes the node; its byte range is set by the control below.
    int fd = sys_open(node, O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    VirtualInfo record = {};
    record.offset = 1024 * 1024;
    record.size = 4096;
    record.blockSize = 512;
    record.session = 0;
    // The session and partition numbers agree with the node's name, 0_3, and raw names the drive
    // the node lies on.
    record.partition = 3;
    strcpy(record.raw, "/dev/disk/scsi/010/raw");
    EXPECT_EQ(sys_ioctl(fd, 10, &record, sizeof(record)), Y_OK);
    sys_close(fd);

    // Asks for twice the node's size; the 4096 bytes returned show that reading stops at the end
    // of the range.
    std::string data = read_node(node, 8192);
    EXPECT_EQ(data.size(), 4096u);
    EXPECT_EQ(data.substr(0, 4), "abcd");
    auto records = info(node);
    EXPECT_EQ(records["offset"], "1048576");
    EXPECT_EQ(records["size"], "4096");
    // It survives a rescan, and goes when removed.
    int rescan = sys_open("/dev/disk/scsi/rescan", O_RDONLY);
    EXPECT_EQ(sys_ioctl(rescan, 10000), Y_OK);
    sys_close(rescan);
    struct stat entry;
    EXPECT_EQ(sys_stat(node, &entry), 0);
    EXPECT_EQ(sys_unlink(node), 0);
    EXPECT_NE(sys_stat(node, &entry), 0);

    // Records that leave the medium or name another drive are refused.
    fd = sys_open("/dev/disk/scsi/010/0_4", O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    // Starts 512 bytes before the end of the medium and is 1024 long, so the second half lies
    // outside.
    record.offset = 8 * 1024 * 1024 - 512;
    record.size = 1024;
    EXPECT_EQ(sys_ioctl(fd, 10, &record, sizeof(record)), Y_BAD_VALUE);
    // Brings the range back inside the medium, leaving a raw path that belongs to a different
    // drive.
    record.offset = 0;
    strcpy(record.raw, "/dev/disk/floppy/raw");
    EXPECT_EQ(sys_ioctl(fd, 10, &record, sizeof(record)), Y_BAD_VALUE);
    sys_close(fd);
}

// A virtual node keeps its byte range when the medium is changed under it:
// on a smaller medium that range lies past the end, and the node reads
// and writes nothing there (the image keeps its size).
TEST(Disk, AVirtualNodePastTheEndOfANewMediumIsUnreadable)
{
    std::string large = make_image("swap-large.img", "8M");
    std::string small = make_image("swap-small.img", "1M");
    hwctl("add-disk " + large + " /dev/disk/scsi/011 removable=1");
    const char* node = "/dev/disk/scsi/011/0_1";
    int fd = sys_open(node, O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    VirtualInfo record = {};
    // The range runs from 4 MiB to 5 MiB: inside the 8 MiB image, but wholly past the end of the 1
    // MiB one.
    record.offset = 4 * 1024 * 1024;
    record.size = 1024 * 1024;
    record.blockSize = 512;
    record.partition = 1;
    strcpy(record.raw, "/dev/disk/scsi/011/raw");
    ASSERT_EQ(sys_ioctl(fd, 10, &record, sizeof(record)), Y_OK);
    sys_close(fd);
    // Shows that the range is readable first, so the failures below come from the change of
    // medium.
    EXPECT_EQ(read_node(node, 1024 * 1024).size(), 1024u * 1024);

    hwctl("eject /dev/disk/scsi/011/raw");
    hwctl("insert /dev/disk/scsi/011/raw " + small);
    fd = sys_open(node, O_RDWR);
    ASSERT_GE(fd, 0);
    const std::string data(512, 'w');
    EXPECT_LT(sys_write(fd, data.data(), data.size()), 0);
    char buffer[512];
    EXPECT_LT(sys_read_at(fd, 0, buffer, sizeof(buffer)), 0);
    sys_close(fd);
    struct stat st;
    // Looks at the image file itself with the plain stat call. A write let through at 4 MiB would
    // have made the file longer.
    ASSERT_EQ(stat(small.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1024 * 1024);
}

// The medium identity control tells one medium from another put in since,
// even of the same size, through a descriptor kept open meanwhile; the same
// medium answers the same through every node of the drive.
TEST(Disk, TheMediumIdentityTellsAnotherMediumOfTheSameSize)
{
    if (!have_tool("sfdisk", "fdisk"))
        return;
    const uint32 kMediumId = 10001;
    // Both images get the same size and the same partition layout, so neither can serve to tell
    // them apart.
    std::string first = make_image("identity-first.img", "8M");
    std::string second = make_image("identity-second.img", "8M");
    for (const std::string& image : {first, second})
        ASSERT_EQ(run_shell("printf 'label: dos\\nstart=2048, size=8192, type=83\\n' | sfdisk -q " + image).status, 0);
    hwctl("add-disk " + first + " /dev/disk/scsi/012 removable=1");
    auto identity = [](int fd, uint64* id) { return sys_ioctl(fd, kMediumId, id, sizeof *id); };
    int raw = sys_open("/dev/disk/scsi/012/raw", O_RDONLY);
    ASSERT_GE(raw, 0);
    uint64 before = 0;
    ASSERT_EQ(identity(raw, &before), Y_OK);
    EXPECT_NE(before, 0u);
    // Stays open over the change of medium, like the raw descriptor, so that both can be asked
    // again afterwards.
    int partition = sys_open("/dev/disk/scsi/012/0_0", O_RDONLY);
    ASSERT_GE(partition, 0);
    uint64 throughPartition = 0;
    EXPECT_EQ(identity(partition, &throughPartition), Y_OK);
    EXPECT_EQ(throughPartition, before);
    uint64 again = 0;
    EXPECT_EQ(identity(raw, &again), Y_OK);
    EXPECT_EQ(again, before);

    // Replaces the medium directly, without an eject in between.
    hwctl("insert /dev/disk/scsi/012/raw " + second);
    uint64 after = 0;
    ASSERT_EQ(identity(raw, &after), Y_OK);
    EXPECT_NE(after, before);
    EXPECT_EQ(identity(partition, &throughPartition), Y_OK);
    // The partition's descriptor was opened on the first medium, yet it answers for the one now in
    // the drive.
    EXPECT_EQ(throughPartition, after);
    // The same size: what the size alone would not tell.
    EXPECT_EQ(sys_lseek(raw, 0, SEEK_END), 8 * 1024 * 1024);

    hwctl("eject /dev/disk/scsi/012/raw");
    EXPECT_EQ(identity(raw, &after), Y_DEV_UNREADABLE);
    hwctl("insert /dev/disk/scsi/012/raw " + first);
    EXPECT_EQ(identity(raw, &again), Y_OK);
    // The identity belongs to the medium and not to the act of inserting it: the first image gets
    // its old value back.
    EXPECT_EQ(again, before);
    EXPECT_EQ(sys_ioctl(raw, kMediumId, nullptr, 0), Y_BAD_VALUE);
    sys_close(partition);
    sys_close(raw);
}

TEST(Disk, DrivesTheDriverCannotUseAreRefused)
{
    std::string good = make_image("refuse-good.img", "1M");
    std::string empty = make_image("refuse-empty.img", "0");
    // An MBR whose one partition runs past the end of its 1 MiB image.
    std::string truncated = make_image("refuse-truncated.img", "1M");
    {
        // The first partition slot starts at byte 446: its type is at +4, its first block at +8
        // and its block count at +12. The bytes 55 AA at 510 mark the sector as a partition table.
        std::string mbr(512, '\0');
        mbr[446 + 4] = char(0x83);
        // The last block is 2048 + 100000 - 1 = 102047, the number the refusal has to print; the
        // image has 2048 blocks.
        uint32 start = 2048, count = 100000;
        memcpy(&mbr[446 + 8], &start, 4);
        memcpy(&mbr[446 + 12], &count, 4);
        mbr[510] = char(0x55);
        mbr[511] = char(0xAA);
        // Opened without truncation, so the image keeps its size behind the bytes written.
        int fd = open(truncated.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, mbr.data(), mbr.size(), 0), 512);
        close(fd);
    }
    // A GUID map whose entry ends so far past its 4 MiB image that the
    // entry's byte count wraps to nothing.
    std::string wrapping = make_image("refuse-wrapping.img", "4M");
    {
        // Three sectors: the guard table, the GUID header and the first sector of the entry array.
        std::string sectors(3 * 512, '\0');
        sectors[446 + 4] = char(0xEE);   // the guard's one slot
        sectors[510] = char(0x55);
        sectors[511] = char(0xAA);
        memcpy(&sectors[512], "EFI PART", 8);
        // The entry ends after block 2^55 - 1, so its end in bytes is 2^55 x 512 = 2^64, which is
        // 0 in 64 bits. A check made in bytes would take it to lie inside the image; the
        // comparison has to be made in blocks.
        const uint64 entriesAt = 2, first = 2048, last = (uint64(1) << 55) - 1;
        const uint32 count = 1, entrySize = 128;
        // The header gives the array's block at 72, the number of entries at 80 and the size of
        // one entry at 84.
        memcpy(&sectors[512 + 72], &entriesAt, 8);
        memcpy(&sectors[512 + 80], &count, 4);
        memcpy(&sectors[512 + 84], &entrySize, 4);
        sectors[1024] = 1;   // a type: the entry is in use
        // The entry holds its first block at 32 and its last at 40; the last is included in the
        // partition.
        memcpy(&sectors[1024 + 32], &first, 8);
        memcpy(&sectors[1024 + 40], &last, 8);
        int fd = open(wrapping.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, sectors.data(), sectors.size(), 0), ssize_t(sectors.size()));
        close(fd);
    }
    std::string garbage = scratch("refuse-garbage.cue");
    write_file(garbage, "this is\nnot a cue sheet \x01\x02\n");
    std::string missing = scratch("refuse-missing.cue");
    // The sheet itself is well formed; the file it names does not exist, and the error must give
    // that file's path in the sheet's own folder.
    write_file(missing, "FILE \"nowhere.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    std::string cdImage = scratch("refuse-data.bin");
    write_file(cdImage, std::string(2048 * 20, 'd'));
    std::string usable = scratch("refuse-usable.cue");
    write_file(usable, "FILE \"refuse-data.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    // Pairs the arguments with a piece of the message they must produce, so a case cannot pass by
    // being refused for another reason.
    struct Case {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"add-cd " + garbage + " /dev/disk/ide/1/master", "no tracks"},
        {"add-cd " + missing + " /dev/disk/ide/1/master", "cannot read " + scratch("nowhere.bin")},
        {"add-disk " + empty + " /dev/disk/ide/0/master", "the image is empty"},
        {"add-disk " + truncated + " /dev/disk/ide/0/master",
            "partition 0 (blocks 2048-102047) runs past the end of the image (2048 blocks)"},
        {"add-disk " + wrapping + " /dev/disk/ide/0/master",
            "partition 0 (blocks 2048-36028797018963967) runs past the end of the image (8192 blocks)"},
        {"add-disk " + good + " /dev/disk/ide/2/trunc.img/raw", "not a drive position"},
        {"add-disk " + good + " /dev/disk/ide/0/master/raw", "not a drive position"},
        {"add-disk " + good + " /dev/disk/scsi/1x0", "not a drive position"},
        {"add-disk " + good + " /dev/disk/usb", "not a drive position"},
        {"add-cd " + usable + " /dev/disk/floppy", "the floppy drive takes a disk image"},
        {"insert /dev/disk/ide/0/slave " + good, "no such drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Runs the tool directly, because the hwctl helper counts a nonzero status as a failure
        // and here status 1 is the expected one.
        CommandRun refused = run_shell(bin_path("hwctl") + " " + c.arguments);
        EXPECT_EQ(refused.status, 1) << refused.output;
        EXPECT_NE(refused.output.find(c.error), std::string::npos) << refused.output;
    }
    // The names of the images and cue sheets used above begin with "refuse-", so one search shows
    // that no refused drive was left in the machine.
    std::string machine = hwctl("machine");
    EXPECT_EQ(machine.find("refuse-"), std::string::npos) << machine;

    // A usable CD goes in; a garbage medium is not inserted into it.
    hwctl("add-cd " + usable + " /dev/disk/scsi/060");
    CommandRun inserted = run_shell(bin_path("hwctl") + " insert /dev/disk/scsi/060 " + garbage);
    EXPECT_EQ(inserted.status, 1) << inserted.output;
    EXPECT_NE(inserted.output.find("no tracks"), std::string::npos) << inserted.output;
    // The refused insert leaves the earlier disc in the drive: its size is still 20 blocks of 2048
    // bytes, 40960.
    EXPECT_EQ(info("/dev/disk/scsi/060/raw")["size"], std::to_string(2048 * 20));
    hwctl("remove /dev/disk/scsi/060");

    // The PCI bus has no nodes: the list says what it holds.
    EXPECT_NE(hwctl("list").find("pci\tno cards"), std::string::npos);
}
