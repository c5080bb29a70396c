// Mounting partitions of simulated disks: images made by mkfs.ext2,
// mkfs.vfat and genisoimage, mounted through the storage kit, read and
// written through the machine's paths, served by Debian's FUSE servers (and
// the mount server's own for FAT) in the machine's own mount namespace, listed by hwctl mounts, watched
// through 'NDMN' notices, and checked unmounted with debugfs and e2fsck.

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "FsInfo.h"
#include "Node.h"
#include "NodeMonitor.h"
#include "NodeWalker.h"
#include "PngFile.h"
#include "Path.h"
#include "Shelf.h"
#include "SymLink.h"
#include "TranslatorRoster.h"
#include "Volume.h"
#include "VolumeRoster.h"

#include <AppDefs.h>
#include <YLooper.h>
#include <YMessage.h>
#include <YMessenger.h>

#include <ground/FileCalls.h>
#include <ground/FindDirectory.h>
#include <ground/SaveFile.h>
#include <ground/SystemRoot.h>

#include <testing/TestRoot.h>
#include <testing/VolumeLinks.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace verdan_test;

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

void install_file_systems()
{
    ASSERT_TRUE(install_system_add_ons("kernel/file_systems", "file_systems/", {"yfs", "ext2", "dos", "iso9660"}));
}

// A fresh, empty mount point at the top of the machine.
std::string mount_point(const std::string& name)
{
    std::string host = root_path() + "/" + name;
    std::filesystem::create_directories(host);
    return "/" + name;
}

std::string read_text(const std::string& systemPath)
{
    std::ifstream in(map_system_path(systemPath));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_text(const std::string& systemPath, const std::string& text)
{
    std::ofstream out(map_system_path(systemPath));
    out << text;
    out.close();
    return out.good();
}

// An ext2 image of `size` holding a file hello.txt and a folder docs.
std::string ext2_image(const std::string& name, const std::string& label, const std::string& size = "16M")
{
    std::string content = scratch(name + "-content");
    std::filesystem::create_directories(content + "/docs");
    std::ofstream(content + "/hello.txt") << "hello from ext2\n";
    std::ofstream(content + "/docs/readme") << "a folder's file\n";
    std::string image = scratch(name + ".img");
    EXPECT_EQ(run_shell("truncate -s " + size + " " + image + " && mkfs.ext2 -q -F -L " + label + " -d " + content
                  + " " + image).status, 0);
    return image;
}

// A file of an unmounted ext2 image as debugfs reads it.
std::string debugfs_cat(const std::string& image, const std::string& path)
{
    std::string out = scratch("debugfs.out");
    std::filesystem::remove(out);
    CommandRun run = run_shell("debugfs -R 'dump " + path + " " + out + "' " + image);
    EXPECT_EQ(run.status, 0) << run.output;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::vector<std::string>> mounts_table()
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(run_hwctl("mounts"));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

// hwctl mounts' row of a mount point; empty when it is not mounted.
std::vector<std::string> mounts_row(const std::string& point)
{
    for (const auto& row : mounts_table())
        if (row.size() == 5 && row[1] == point)
            return row;
    return {};
}

struct Notice {
    int32 opcode = 0;
    int32 device = 0;
    int32 newDevice = 0;
};

class MountWatcher : public YLooper {
public:
    MountWatcher() : YLooper("mount watcher") {}
    void MessageReceived(YMessage* message) override
    {
        if (message->what != Y_NODE_MONITOR) {
            YLooper::MessageReceived(message);
            return;
        }
        Notice n;
        message->FindInt32("opcode", &n.opcode);
        message->FindInt32("device", &n.device);
        message->FindInt32("new device", &n.newDevice);
        std::lock_guard<std::mutex> lock(fLock);
        fNotices.push_back(n);
        fChanged.notify_all();
    }
    bool WaitFor(int32 opcode, Notice* found)
    {
        std::unique_lock<std::mutex> lock(fLock);
        return fChanged.wait_for(lock, std::chrono::seconds(60), [&] {
            for (const Notice& n : fNotices) {
                if (n.opcode == opcode) {
                    *found = n;
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<Notice> fNotices;
};

// The host's own mount table never holds anything of the root.
bool host_has_mount_in_root()
{
    CommandRun run = run_shell("findmnt -rn -o TARGET");
    return run.output.find(root_path()) != std::string::npos;
}

// Whether a process still serves the folder (a host path): a mount server
// or a FUSE server names it on its command line.
bool folder_served(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // read_file: a process that ends while it is read is no error.
        std::string command = read_file((entry.path() / "cmdline").string());
        for (char& c : command)
            if (c == '\0')
                c = ' ';
        if ((command + " ").find(folder + " ") != std::string::npos)
            return true;
    }
    return false;
}

class Mount : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_file_systems(); }
};

} // namespace

// An ext2 disk without a map: mounted at "/disk", its files read and
// written through the machine's paths, listed, unmounted, and the written
// file read back from the image by debugfs; e2fsck finds it clean.
TEST_F(Mount, Ext2ReadWriteAndBackOnTheImage)
{
    std::string image = ext2_image("plain", "DATA");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/020");
    std::string point = mount_point("disk");

    YVolumeRoster roster;
    MountWatcher* watcher = new MountWatcher;
    watcher->Run();
    ASSERT_EQ(roster.StartWatching(YMessenger(watcher)), Y_OK);

    ASSERT_EQ(mount("ext2", point.c_str(), "/dev/disk/scsi/020/raw", 0, nullptr, 0), Y_OK);
    Notice mounted;
    ASSERT_TRUE(watcher->WaitFor(Y_DEVICE_MOUNTED, &mounted));
    EXPECT_FALSE(host_has_mount_in_root());

    EXPECT_EQ(read_text("/disk/hello.txt"), "hello from ext2\n");
    EXPECT_EQ(read_text("/disk/docs/readme"), "a folder's file\n");
    {
        YFile file("/disk/hello.txt", Y_READ_ONLY);
        ASSERT_EQ(file.InitCheck(), Y_OK);
        char buffer[64] = {};
        EXPECT_EQ(file.Read(buffer, sizeof buffer), 16);
        EXPECT_STREQ(buffer, "hello from ext2\n");
        // A file in use keeps the volume mounted.
        EXPECT_EQ(unmount("/disk"), Y_BUSY);
    }
    {
        // The test runs outside the machine's mount namespace: a folder of
        // the volume lists all the same.
        YDirectory root("/disk");
        ASSERT_EQ(root.InitCheck(), Y_OK);
        std::set<std::string> names;
        YEntry entry;
        while (root.GetNextEntry(&entry) == Y_OK) {
            char name[Y_FILE_NAME_LENGTH];
            ASSERT_EQ(entry.GetName(name), Y_OK);
            names.insert(name);
        }
        EXPECT_EQ(names, (std::set<std::string> {"docs", "hello.txt", "lost+found"}));
        EXPECT_EQ(root.CountEntries(), 3);
    }
    ASSERT_TRUE(write_text("/disk/written.txt", "written through the mount\n"));

    fs_info info;
    ASSERT_EQ(fs_stat_dev(mounted.newDevice, &info), Y_OK);
    EXPECT_STREQ(info.volume_name, "DATA");
    EXPECT_STREQ(info.fsh_name, "ext2");
    EXPECT_STREQ(info.device_name, "/dev/disk/scsi/020/raw");
    EXPECT_FALSE(info.flags & Y_FS_IS_READONLY);
    EXPECT_EQ(dev_for_path("/disk/hello.txt"), mounted.newDevice);
    EXPECT_EQ(mounts_row("/disk"),
        (std::vector<std::string> {"/dev/disk/scsi/020/raw", "/disk", "ext2", "DATA", "rw,persistent"}));

    // A mounted folder is refused a second volume.
    EXPECT_EQ(mount("ext2", point.c_str(), "/dev/disk/scsi/020/raw", 0, nullptr, 0), Y_BUSY);

    ASSERT_EQ(unmount("/disk"), Y_OK);
    Notice unmounted;
    ASSERT_TRUE(watcher->WaitFor(Y_DEVICE_UNMOUNTED, &unmounted));
    EXPECT_EQ(unmounted.device, mounted.newDevice);
    EXPECT_TRUE(mounts_row("/disk").empty());
    EXPECT_EQ(unmount("/disk"), Y_BAD_VALUE);
    stop_watching(YMessenger(watcher));
    watcher->Lock();
    watcher->Quit();

    EXPECT_EQ(debugfs_cat(image, "/written.txt"), "written through the mount\n");
    CommandRun check = run_shell("e2fsck -fn " + image + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    // The folder stays, empty again.
    EXPECT_TRUE(std::filesystem::is_empty(root_path() + "/disk"));
}

// Partitions of an MBR disk, each mounted through its partition node: a
// FAT partition (files put by mcopy) read-only, an ext2 one read and write.
TEST_F(Mount, PartitionsOfAMapAndReadOnlyFat)
{
    std::string image = scratch("two.img");
    shell("truncate -s 40M " + image + " && printf 'label: dos\\nstart=2048, size=30720, type=c\\n"
        "start=32768, size=49152, type=83\\n' | sfdisk -q " + image);
    shell("mkfs.fat -n FATVOL --offset 2048 " + image + " 30720 >/dev/null");
    std::string note = scratch("note.txt");
    std::ofstream(note) << "put by mcopy\n";
    shell("MTOOLS_SKIP_CHECK=1 mcopy -i " + image + "@@1048576 " + note + " ::/NOTE.TXT");
    shell("mkfs.ext2 -q -F -L LINUX -E offset=16777216 " + image + " 24M");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/030");

    std::string fat = mount_point("FATVOL");
    std::string linux = mount_point("LINUX");
    ASSERT_EQ(mount("dos", fat.c_str(), "/dev/disk/scsi/030/0_0", 0, nullptr, 0), Y_OK);
    ASSERT_EQ(mount("ext2", linux.c_str(), "/dev/disk/scsi/030/0_1", 0, nullptr, 0), Y_OK);

    EXPECT_EQ(read_text("/FATVOL/NOTE.TXT"), "put by mcopy\n");
    // FAT is mounted read-only: nothing is written.
    EXPECT_FALSE(write_text("/FATVOL/NEW.TXT", "x"));
    auto fatRow = mounts_row("/FATVOL");
    ASSERT_EQ(fatRow.size(), 5u);
    EXPECT_EQ(fatRow[0], "/dev/disk/scsi/030/0_0");
    EXPECT_EQ(fatRow[2], "dos");
    EXPECT_EQ(fatRow[3], "FATVOL");
    EXPECT_EQ(fatRow[4], "ro,persistent");

    ASSERT_TRUE(write_text("/LINUX/second.txt", "on the second partition\n"));
    EXPECT_EQ(read_text("/LINUX/second.txt"), "on the second partition\n");
    auto linuxRow = mounts_row("/LINUX");
    ASSERT_EQ(linuxRow.size(), 5u);
    EXPECT_EQ(linuxRow[3], "LINUX");

    ASSERT_EQ(unmount("/FATVOL"), Y_OK);
    ASSERT_EQ(unmount("/LINUX"), Y_OK);
    // The FAT partition is as it was; the ext2 one holds the new file.
    CommandRun listing = run_shell("MTOOLS_SKIP_CHECK=1 mdir -b -i " + image + "@@1048576 ::/");
    EXPECT_EQ(listing.output, "::/NOTE.TXT\n");
    std::string partition = scratch("second.part");
    shell("dd if=" + image + " of=" + partition + " bs=1M skip=16 count=24 status=none");
    EXPECT_EQ(debugfs_cat(partition, "/second.txt"), "on the second partition\n");
    CommandRun check = run_shell("e2fsck -fn " + partition + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
}

// A FAT volume filled by mtools, as the machine serves it: the names (long,
// UTF-8, in the case they were written), sizes, contents and modified dates
// the files had, the label only as the volume's name, nothing deleted; a
// file whose size its clusters cannot hold is an I/O error, and the rest of
// the volume still reads. Names are found whatever their case.
TEST_F(Mount, FatFilesKeepTheirNamesAndDates)
{
    std::string image = scratch("dates.img");
    shell("mkfs.fat -n FATVOL -C " + image + " 8192 >/dev/null");
    std::string content = scratch("dates-content");
    std::filesystem::create_directories(content + "/Sub Folder");
    std::ofstream(content + "/a.txt") << "made in March\n";
    std::ofstream(content + "/Long name \xC3\xA9t\xC3\xA9.text") << "a long name\n";
    std::ofstream(content + "/Sub Folder/LEAF.TXT") << "in the folder\n";
    std::ofstream(content + "/gone.txt") << "deleted\n";
    std::ofstream(content + "/broken.bin") << std::string(3000, 'b');
    shell("touch -d '2026-03-15 10:20:30' " + content + "/a.txt && touch -d '2024-02-29 23:59:58' '" + content
        + "/Long name \xC3\xA9t\xC3\xA9.text' && touch -d '2023-12-31 12:00:00' '" + content + "/Sub Folder/LEAF.TXT'");
    // mtools takes the names in the locale's encoding: UTF-8 here whatever
    // the caller's environment says.
    shell("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 mcopy -s -m -i " + image + " " + content
        + "/* :: && MTOOLS_SKIP_CHECK=1 mdel -i "
        + image + " ::gone.txt");
    // broken.bin claims more than its clusters hold.
    {
        std::fstream bytes(image, std::ios::in | std::ios::out | std::ios::binary);
        std::stringstream all;
        all << bytes.rdbuf();
        size_t entry = all.str().find("BROKEN  BIN");
        ASSERT_NE(entry, std::string::npos);
        bytes.seekp(std::streamoff(entry + 28));
        bytes.write("\x00\x00\x10\x00", 4);   // 1 MiB
    }
    run_hwctl("add-disk " + image + " /dev/disk/scsi/035");
    std::string point = mount_point("FATVOL");
    ASSERT_EQ(mount("dos", point.c_str(), "/dev/disk/scsi/035/raw", 0, nullptr, 0), Y_OK);

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(map_system_path("/FATVOL")))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> {"a.txt", "Long name \xC3\xA9t\xC3\xA9.text", "Sub Folder", "broken.bin"}));
    struct Case {
        const char* path;
        const char* text;
        time_t modified;   // UTC: the machine's zone in the tests
    } cases[] = {
        {"/FATVOL/a.txt", "made in March\n", 1773570030},
        {"/FATVOL/Long name \xC3\xA9t\xC3\xA9.text", "a long name\n", 1709251198},
        {"/FATVOL/Sub Folder/LEAF.TXT", "in the folder\n", 1704024000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(read_text(c.path), c.text);
        struct stat st;
        ASSERT_EQ(stat(map_system_path(c.path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, c.modified);
        EXPECT_EQ(st.st_size, off_t(strlen(c.text)));
        EXPECT_EQ(st.st_mode, mode_t(S_IFREG | 0600));
        YEntry entry(c.path);
        time_t modified = 0;
        ASSERT_EQ(entry.GetModificationTime(&modified), Y_OK);
        EXPECT_EQ(modified, c.modified);
    }
    // Names open whatever their case, by the long name or the 8.3 alias,
    // through the machine's paths and the kit alike.
    struct Other {
        const char* path;
        const char* text;
    } others[] = {
        {"/FATVOL/A.TXT", "made in March\n"},
        {"/FATVOL/LONG NAME \xC3\x89T\xC3\x89.TEXT", "a long name\n"},
        {"/FATVOL/sub folder/leaf.txt", "in the folder\n"},
        {"/FATVOL/SUBFOL~1/Leaf.Txt", "in the folder\n"},
    };
    for (const Other& o : others) {
        SCOPED_TRACE(o.path);
        EXPECT_EQ(read_text(o.path), o.text);
        YFile file(o.path, Y_READ_ONLY);
        ASSERT_EQ(file.InitCheck(), Y_OK);
        char buffer[64] = {};
        EXPECT_EQ(file.Read(buffer, sizeof buffer), ssize_t(strlen(o.text)));
        EXPECT_STREQ(buffer, o.text);
    }
    EXPECT_FALSE(YEntry("/FATVOL/A.TXTX").Exists());
    {
        std::ifstream broken(map_system_path("/FATVOL/broken.bin"), std::ios::binary);
        ASSERT_TRUE(broken.is_open());
        char buffer[100];
        broken.read(buffer, sizeof buffer);
        EXPECT_TRUE(broken.bad() || broken.gcount() == 0);
    }
    EXPECT_EQ(read_text("/FATVOL/a.txt"), "made in March\n");
    EXPECT_FALSE(write_text("/FATVOL/a.txt", "x"));
    EXPECT_FALSE(std::filesystem::exists(map_system_path("/FATVOL/FATVOL")));
    fs_info info;
    ASSERT_EQ(fs_stat_dev(dev_for_path("/FATVOL/a.txt"), &info), Y_OK);
    EXPECT_STREQ(info.volume_name, "FATVOL");
    EXPECT_STREQ(info.fsh_name, "dos");
    EXPECT_TRUE(info.flags & Y_FS_IS_READONLY);
    ASSERT_EQ(unmount("/FATVOL"), Y_OK);
    EXPECT_TRUE(std::filesystem::is_empty(root_path() + "/FATVOL"));
}

// An ISO 9660 CD (genisoimage, from a cue sheet) mounts read-only.
TEST_F(Mount, Iso9660CdIsReadOnly)
{
    std::string content = scratch("iso-content");
    std::filesystem::create_directories(content);
    std::ofstream(content + "/readme.txt") << "on the disc\n";
    std::string iso = scratch("disc.iso");
    shell("genisoimage -quiet -V DISC01 -o " + iso + " " + content);
    std::string cue = scratch("disc.cue");
    std::ofstream(cue) << "FILE \"disc.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
    run_hwctl("add-cd " + cue + " /dev/disk/scsi/040");

    std::string point = mount_point("DISC01");
    ASSERT_EQ(mount("iso9660", point.c_str(), "/dev/disk/scsi/040/raw", 0, nullptr, 0), Y_OK);
    EXPECT_EQ(read_text("/DISC01/readme.txt"), "on the disc\n");
    EXPECT_FALSE(write_text("/DISC01/other.txt", "x"));
    auto row = mounts_row("/DISC01");
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[2], "iso9660");
    EXPECT_EQ(row[3], "DISC01");
    EXPECT_EQ(row[4].substr(0, 3), "ro,");
    ASSERT_EQ(unmount("/DISC01"), Y_OK);
}

// Wrong requests fail with their errors and leave nothing mounted.
TEST_F(Mount, BadRequestsAreRefused)
{
    std::string image = ext2_image("refused", "REFUSED");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/050");
    std::string point = mount_point("refused");
    const char* raw = "/dev/disk/scsi/050/raw";
    struct Case {
        const char* fs;
        const char* where;
        const char* device;
        status_t expected;
    } cases[] = {
        {"nofs", "/refused", raw, Y_NAME_NOT_FOUND},          // no such file system
        {"dos", "/refused", raw, Y_BAD_DATA},                  // not a FAT volume
        {"iso9660", "/refused", raw, Y_BAD_DATA},
        {"ext2", "/boot", raw, Y_BAD_VALUE},                   // the machine's own folder
        {"ext2", "/refused/deeper", raw, Y_BAD_VALUE},         // not at the top
        {"ext2", "/missing", raw, Y_ENTRY_NOT_FOUND},
        {"ext2", "/refused", "/boot/home", Y_BAD_VALUE},       // no disk node
        {"ext2", "/refused", "/dev/disk/scsi/060/raw", Y_ENTRY_NOT_FOUND},
        {"../yfs", "/refused", raw, Y_BAD_VALUE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mount(c.fs, c.where, c.device, 0, nullptr, 0), c.expected) << c.fs << " " << c.where << " " << c.device;
    // A folder that holds something is no mount point.
    std::ofstream(root_path() + "/refused/left.txt") << "x";
    EXPECT_EQ(mount("ext2", "/refused", raw, 0, nullptr, 0), Y_DIRECTORY_NOT_EMPTY);
    EXPECT_EQ(unmount("/refused"), Y_BAD_VALUE);
    EXPECT_TRUE(mounts_row("/refused").empty());
}

// A yfs volume keeps the machine's attributes in its store inside the
// volume: written through the kit, there after unmounting (debugfs sees the
// store, e2fsck finds the file system clean), and read back when it is
// mounted again elsewhere.
TEST_F(Mount, YfsKeepsAttributesInsideTheVolume)
{
    std::string image = ext2_image("yfs", "Attributes");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/060");
    std::string point = mount_point("Attributes");
    ASSERT_EQ(mount("yfs", point.c_str(), "/dev/disk/scsi/060/raw", 0, nullptr, 0), Y_OK);
    dev_t device = dev_for_path("/Attributes/hello.txt");
    fs_info info;
    ASSERT_EQ(fs_stat_dev(device, &info), Y_OK);
    EXPECT_STREQ(info.fsh_name, "yfs");
    EXPECT_TRUE(info.flags & Y_FS_HAS_ATTR);
    EXPECT_TRUE(info.flags & Y_FS_HAS_QUERY);
    EXPECT_EQ(mounts_row("/Attributes"),
        (std::vector<std::string> {"/dev/disk/scsi/060/raw", "/Attributes", "yfs", "Attributes",
            "rw,persistent,attributes,mime,queries"}));
    {
        YNode node("/Attributes/hello.txt");
        ASSERT_EQ(node.InitCheck(), Y_OK);
        ASSERT_EQ(node.WriteAttr("test:note", Y_STRING_TYPE, 0, "kept inside", 12), 12);
        YNode folder("/Attributes/docs");
        ASSERT_EQ(folder.WriteAttr("test:count", Y_INT32_TYPE, 0, "\x2a\0\0\0", 4), 4);
    }
    ASSERT_EQ(unmount("/Attributes"), Y_OK);

    CommandRun listing = run_shell("debugfs -R 'ls -l /' " + image);
    EXPECT_NE(listing.output.find(".yfs_attributes"), std::string::npos) << listing.output;
    CommandRun check = run_shell("e2fsck -fn " + image + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;

    std::string again = mount_point("again");
    ASSERT_EQ(mount("yfs", again.c_str(), "/dev/disk/scsi/060/raw", 0, nullptr, 0), Y_OK);
    {
        YNode node("/again/hello.txt");
        char value[32] = {};
        EXPECT_EQ(node.ReadAttr("test:note", Y_STRING_TYPE, 0, value, sizeof value), 12);
        EXPECT_STREQ(value, "kept inside");
        YNode folder("/again/docs");
        int32 count = 0;
        EXPECT_EQ(folder.ReadAttr("test:count", Y_INT32_TYPE, 0, &count, 4), 4);
        EXPECT_EQ(count, 42);
    }
    ASSERT_EQ(unmount("/again"), Y_OK);
}

// A yfs volume keeps no birth times, so a node's identity in the store is
// given by the first attribute written to it, through whichever node object
// writes first: one opened before that still finds the attributes.
TEST_F(Mount, ANodeOpenedBeforeItsFirstAttributeSeesWhatIsWrittenLater)
{
    std::string image = ext2_image("identity", "Identity");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/061");
    std::string point = mount_point("Identity");
    ASSERT_EQ(mount("yfs", point.c_str(), "/dev/disk/scsi/061/raw", 0, nullptr, 0), Y_OK);
    struct statx st = {};
    ASSERT_EQ(statx(AT_FDCWD, map_system_path("/Identity/hello.txt").c_str(), 0, STATX_BTIME, &st), 0);
    EXPECT_EQ(st.stx_mask & STATX_BTIME, 0u) << "the volume keeps birth times: the case is not made";
    auto names = [](YNode* node) {
        std::set<std::string> found;
        node->RewindAttrs();
        char name[Y_ATTR_NAME_LENGTH];
        while (node->GetNextAttrName(name) == Y_OK)
            found.insert(name);
        return found;
    };
    {
        YNode early("/Identity/hello.txt");
        ASSERT_EQ(early.InitCheck(), Y_OK);
        std::string value;
        EXPECT_NE(early.ReadAttrString("test:colour", &value), Y_OK);
        {
            YNode later("/Identity/hello.txt");
            ASSERT_EQ(later.WriteAttrString("test:colour", "red"), Y_OK);
        }
        ASSERT_EQ(early.ReadAttrString("test:colour", &value), Y_OK);
        EXPECT_EQ(value, "red");
        EXPECT_EQ(names(&early), std::set<std::string>{"test:colour"});
        // What the early node writes goes to the same node of the store.
        ASSERT_EQ(early.WriteAttrString("test:size", "small"), Y_OK);
        YNode again("/Identity/hello.txt");
        ASSERT_EQ(again.ReadAttrString("test:size", &value), Y_OK);
        EXPECT_EQ(value, "small");
        EXPECT_EQ(names(&again), (std::set<std::string>{"test:colour", "test:size"}));
    }
    ASSERT_EQ(unmount("/Identity"), Y_OK);
}

// The names of a node's attributes, as a node opened anew lists them.
std::set<std::string> attribute_names(const std::string& path)
{
    YNode node(path.c_str());
    std::set<std::string> found;
    char name[Y_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(name) == Y_OK)
        found.insert(name);
    return found;
}

// Where several teams write the first attribute of the same new file at
// once, every team's attribute is the file's: they all give the node one
// identity (the volume's server lets a second identity replace the first,
// which would leave the first team's attributes under a key no longer the
// node's, and the team with that key would see none of the others').
TEST_F(Mount, TeamsGivingANodeItsIdentityAtOnceAgreeOnIt)
{
    std::string image = ext2_image("together", "Together");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/063");
    std::string point = mount_point("Together");
    ASSERT_EQ(mount("yfs", point.c_str(), "/dev/disk/scsi/063/raw", 0, nullptr, 0), Y_OK);
    constexpr int kFiles = 12;
    constexpr int kTeams = 6;
    const std::string start = scratch("together-start");
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; i++) {
        files.push_back(point + "/file" + std::to_string(i));
        ASSERT_TRUE(write_text(files.back(), ""));
        std::filesystem::remove(start + std::to_string(i));
        ASSERT_EQ(mkfifo((start + std::to_string(i)).c_str(), 0600), 0);
    }
    std::vector<team_id> teams;
    std::vector<std::string> ready;
    std::set<std::string> expected;
    for (int t = 0; t < kTeams; t++) {
        ready.push_back(scratch("together-ready" + std::to_string(t) + "-"));
        for (int i = 0; i < kFiles; i++)
            std::filesystem::remove(ready.back() + std::to_string(i));
        std::string name = "test:team" + std::to_string(t);
        expected.insert(name);
        std::vector<std::string> args = {ready.back(), start, name};
        args.insert(args.end(), files.begin(), files.end());
        team_id team = start_team(test_bin_path("attr_probe"), args);
        ASSERT_GE(team, 0);
        teams.push_back(team);
    }
    // File by file, every team waits with the node open, then all write.
    std::vector<int> opened;
    for (int i = 0; i < kFiles; i++) {
        EXPECT_TRUE(wait_until([&] {
            for (const std::string& r : ready)
                if (!std::filesystem::exists(r + std::to_string(i)))
                    return false;
            return true;
        }, 60000000));
        opened.push_back(open((start + std::to_string(i)).c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_GE(opened.back(), 0);
    }
    for (team_id team : teams) {
        status_t exitValue = -1;
        EXPECT_EQ(wait_team(team, 120000000, &exitValue), Y_OK);
        EXPECT_EQ(exitValue, 0);
    }
    for (int fd : opened)
        close(fd);
    for (const std::string& file : files)
        EXPECT_EQ(attribute_names(file), expected) << file;
    ASSERT_EQ(unmount(point.c_str()), Y_OK);
}

// Links and FIFOs keep no extended attributes of their own: on a volume
// without birth times their attributes go by the inode alone, so a node
// opened after the write still reads them.
TEST_F(Mount, AttributesOfLinksAndFifosWithoutBirthTimesRead)
{
    std::string image = ext2_image("special", "Special");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/064");
    std::string point = mount_point("Special");
    ASSERT_EQ(mount("yfs", point.c_str(), "/dev/disk/scsi/064/raw", 0, nullptr, 0), Y_OK);
    ASSERT_EQ(symlink("hello.txt", map_system_path(point + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo(map_system_path(point + "/fifo").c_str(), 0644), 0);
    for (const char* leaf : {"link", "fifo"}) {
        SCOPED_TRACE(leaf);
        std::string path = point + "/" + leaf;
        {
            YSymLink writer(path.c_str());
            ASSERT_EQ(writer.InitCheck(), Y_OK);
            ASSERT_EQ(writer.WriteAttrString("test:kind", leaf), Y_OK);
        }
        YSymLink reader(path.c_str());
        std::string value;
        ASSERT_EQ(reader.ReadAttrString("test:kind", &value), Y_OK);
        EXPECT_EQ(value, leaf);
        if (strcmp(leaf, "fifo") == 0) {
            // Another team reads it too (attrtool follows links, so the
            // FIFO alone).
            CommandRun listed = run_shell(bin_path("attrtool") + " list " + path);
            EXPECT_NE(listed.output.find("test:kind"), std::string::npos) << listed.output;
        }
    }
    // The link's attribute is its own, not the file's it leads to.
    std::string value;
    EXPECT_NE(YNode((point + "/hello.txt").c_str()).ReadAttrString("test:kind", &value), Y_OK);
    ASSERT_EQ(unmount(point.c_str()), Y_OK);
}

// A machine that stops leaves no mount behind, in the host's namespace or
// anywhere: the mount server ends with the machine (with its FUSE server,
// Debian's or its own), and what was written on the volume is on the image.
TEST_F(Mount, AStoppedMachineLeavesNoMount)
{
    struct Case {
        const char* fs;
        const char* file;   // written through the mount; "-": none (read-only)
    } cases[] = {
        {"yfs", "/disk/left.txt"},
        {"dos", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fs);
        std::string machine = scratch(std::string("machine-") + c.fs);
        std::filesystem::create_directories(machine);
        std::string image;
        if (strcmp(c.fs, "dos") == 0) {
            image = scratch("stop-fat.img");
            shell("mkfs.fat -n STOP -C " + image + " 4096 >/dev/null");
        } else {
            image = ext2_image("stop", "STOP");
        }
        std::string env = "VERDAN_ROOT=" + machine + " ";
        shell(env + bin_path("hwctl") + " add-disk " + image + " /dev/disk/scsi/020");
        std::filesystem::create_directories(machine + "/disk");
        CommandRun run = run_shell(bin_path("verdan") + " --root " + machine + " --headless "
            + test_bin_path("mount_probe") + " " + c.fs + " /disk /dev/disk/scsi/020/raw " + c.file
            + " 'left mounted at the stop' 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("mounted"), std::string::npos) << run.output;

        // Nothing of the machine is mounted, and no process of it serves one.
        EXPECT_FALSE(run_shell("findmnt -rn -o TARGET").output.find(machine) != std::string::npos);
        EXPECT_TRUE(wait_until([&] { return !folder_served(machine + "/disk"); }, 30000000));
        EXPECT_TRUE(std::filesystem::is_empty(machine + "/disk"));
        if (strcmp(c.fs, "yfs") == 0) {
            EXPECT_EQ(debugfs_cat(image, "/left.txt"), "left mounted at the stop");
            CommandRun check = run_shell("e2fsck -fn " + image + " 2>&1");
            EXPECT_EQ(check.status, 0) << check.output;
        }
    }
}

// A read-only disk mounts read-only whatever is asked, and so does a
// writable one mounted with Y_MOUNT_READ_ONLY: its files read, none written.
TEST_F(Mount, ReadOnlyMediaMountReadOnly)
{
    struct Case {
        const char* folder;
        const char* options;
        uint32 flags;
    } cases[] = {
        {"/dev/disk/scsi/070", " read_only=1", 0},
        {"/dev/disk/scsi/080", "", Y_MOUNT_READ_ONLY},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string name = "locked" + std::to_string(n++);
        std::string image = ext2_image(name, "LOCKED");
        run_hwctl("add-disk " + image + " " + c.folder + c.options);
        std::string point = mount_point(name);
        ASSERT_EQ(mount("ext2", point.c_str(), (std::string(c.folder) + "/raw").c_str(), c.flags, nullptr, 0), Y_OK);
        EXPECT_EQ(read_text(point + "/hello.txt"), "hello from ext2\n");
        EXPECT_FALSE(write_text(point + "/new.txt", "x"));
        auto row = mounts_row(point);
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[4], "ro,persistent");
        ASSERT_EQ(unmount(point.c_str()), Y_OK);
    }
}

// A volume goes with its medium: when its drive is removed from the machine,
// or its medium ejected, the volume is unmounted whatever is open on it;
// watchers hear of it as of any unmount, its folder is an empty folder
// again, and no server of it is left.
TEST_F(Mount, AVolumeGoesWithItsMedium)
{
    struct Case {
        const char* fs;
        const char* drive;
        const char* node;    // the node mounted, in the drive's folder
        const char* hwctl;   // what takes the medium away
        const char* held;    // a file kept open meanwhile; null: none
        const char* kind = " removable=1";   // the disk's settings
    } cases[] = {
        {"ext2", "/dev/disk/scsi/090", "raw", "remove /dev/disk/scsi/090", "/gone0/hello.txt"},
        {"dos", "/dev/disk/scsi/091", "raw", "remove /dev/disk/scsi/091", nullptr},
        {"yfs", "/dev/disk/scsi/092", "raw", "eject /dev/disk/scsi/092/raw", "/gone2/docs/readme"},
        {"ext2", "/dev/disk/scsi/095", "0_1", "remove /dev/disk/scsi/095", "/gone3/docs/readme"},
        {"iso9660", "/dev/disk/scsi/096", "raw", "eject /dev/disk/scsi/096/raw", "/gone4/docs/readme"},
        {"yfs", "/dev/disk/scsi/097", "raw", "remove /dev/disk/scsi/097", "/gone5/docs/readme"},
        // A fixed disk taken out of the machine, and a CD drive.
        {"ext2", "/dev/disk/ide/0/master", "raw", "remove /dev/disk/ide/0/master", "/gone6/docs/readme", ""},
        {"iso9660", "/dev/disk/scsi/098", "raw", "remove /dev/disk/scsi/098", "/gone7/docs/readme"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fs) + " on " + c.node + ": hwctl " + c.hwctl);
        std::string name = "gone" + std::to_string(n++);
        std::string image;
        if (strcmp(c.fs, "dos") == 0) {
            image = scratch(name + ".img");
            std::filesystem::remove(image);
            shell("mkfs.fat -n GONE -C " + image + " 4096 >/dev/null && MTOOLS_SKIP_CHECK=1 mmd -i " + image
                + " ::docs");
            run_hwctl("add-disk " + image + " " + c.drive + c.kind);
        } else if (strcmp(c.fs, "iso9660") == 0) {
            std::string content = scratch(name + "-content");
            std::filesystem::create_directories(content + "/docs");
            std::ofstream(content + "/docs/readme") << "on the disc\n";
            shell("genisoimage -quiet -V GONE -o " + scratch(name + ".iso") + " " + content);
            image = scratch(name + ".cue");
            std::ofstream(image) << "FILE \"" << name << ".iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
            run_hwctl("add-cd " + image + " " + c.drive);
        } else if (strcmp(c.node, "raw") != 0) {
            // The second partition of an MBR disk.
            std::string content = scratch(name + "-content");
            std::filesystem::create_directories(content + "/docs");
            std::ofstream(content + "/docs/readme") << "on a partition\n";
            image = scratch(name + ".img");
            shell("truncate -s 24M " + image + " && printf 'label: dos\\nstart=2048, size=8192, type=83\\n"
                "start=10240, size=32768, type=83\\n' | sfdisk -q " + image + " && mkfs.ext2 -q -F -L GONE -d "
                + content + " -E offset=5242880 " + image + " 16M");
            run_hwctl("add-disk " + image + " " + c.drive + c.kind);
        } else {
            image = ext2_image(name, "GONE");
            run_hwctl("add-disk " + image + " " + c.drive + c.kind);
        }
        std::string point = mount_point(name);

        YVolumeRoster roster;
        MountWatcher* watcher = new MountWatcher;
        watcher->Run();
        ASSERT_EQ(roster.StartWatching(YMessenger(watcher)), Y_OK);
        ASSERT_EQ(mount(c.fs, point.c_str(), (std::string(c.drive) + "/" + c.node).c_str(), 0, nullptr, 0), Y_OK);
        Notice mounted;
        ASSERT_TRUE(watcher->WaitFor(Y_DEVICE_MOUNTED, &mounted));
        EXPECT_FALSE(mounts_row(point).empty());
        EXPECT_TRUE(YEntry((point + "/docs").c_str()).Exists());
        std::unique_ptr<YFile> held;
        if (c.held != nullptr) {
            held = std::make_unique<YFile>(c.held, Y_READ_ONLY);
            ASSERT_EQ(held->InitCheck(), Y_OK);
        }

        run_hwctl(c.hwctl);
        Notice unmounted;
        ASSERT_TRUE(watcher->WaitFor(Y_DEVICE_UNMOUNTED, &unmounted));
        EXPECT_EQ(unmounted.device, mounted.newDevice);
        EXPECT_TRUE(mounts_row(point).empty());
        EXPECT_EQ(unmount(point.c_str()), Y_BAD_VALUE);
        EXPECT_TRUE(wait_until([&] { return !folder_served(root_path() + point); }, 30000000));
        EXPECT_TRUE(std::filesystem::is_empty(root_path() + point));
        EXPECT_FALSE(YEntry((point + "/docs").c_str()).Exists());
        held.reset();
        stop_watching(YMessenger(watcher));
        watcher->Lock();
        watcher->Quit();
        // The folder takes another volume.
        std::string other = ext2_image(name + "-other", "OTHER");
        run_hwctl("add-disk " + other + " /dev/disk/scsi/093");
        ASSERT_EQ(mount("ext2", point.c_str(), "/dev/disk/scsi/093/raw", 0, nullptr, 0), Y_OK);
        EXPECT_EQ(read_text(point + "/hello.txt"), "hello from ext2\n");
        ASSERT_EQ(unmount(point.c_str()), Y_OK);
        run_hwctl("remove /dev/disk/scsi/093");
    }
}

// A medium swapped for another of the same size takes its volume with it
// too: the drive's new medium is not the mounted one, so the volume is
// unmounted as for an ejected medium, and nothing of the old volume is
// written onto the new medium.
TEST_F(Mount, AVolumeGoesWhenItsMediumIsSwappedForOneOfTheSameSize)
{
    struct Case {
        const char* drive;
        const char* swap;   // hwctl commands, run at once
    } cases[] = {
        {"/dev/disk/scsi/066", "insert /dev/disk/scsi/066/raw OTHER"},
        {"/dev/disk/scsi/067", "remove /dev/disk/scsi/067 && HWCTL add-disk OTHER /dev/disk/scsi/067 removable=1"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swap);
        std::string name = "swapped" + std::to_string(n++);
        std::string image = ext2_image(name, "FIRST");
        // The other medium: the same size, other files.
        std::string content = scratch(name + "-other-content");
        std::filesystem::create_directories(content);
        std::ofstream(content + "/other.txt") << "another medium\n";
        std::string other = scratch(name + "-other.img");
        shell("truncate -s 16M " + other + " && mkfs.ext2 -q -F -L SECOND -d " + content + " " + other);
        ASSERT_EQ(std::filesystem::file_size(image), std::filesystem::file_size(other));
        std::string before = read_file(other);
        run_hwctl(std::string("add-disk ") + image + " " + c.drive + " removable=1");
        std::string point = mount_point(name);

        YVolumeRoster roster;
        MountWatcher* watcher = new MountWatcher;
        watcher->Run();
        ASSERT_EQ(roster.StartWatching(YMessenger(watcher)), Y_OK);
        ASSERT_EQ(mount("ext2", point.c_str(), (std::string(c.drive) + "/raw").c_str(), 0, nullptr, 0), Y_OK);
        Notice mounted;
        ASSERT_TRUE(watcher->WaitFor(Y_DEVICE_MOUNTED, &mounted));
        // Written while mounted: the old volume has something to write out.
        ASSERT_TRUE(write_text(point + "/written.txt", "on the first medium\n"));

        std::string swap = c.swap;
        for (size_t at; (at = swap.find("OTHER")) != std::string::npos;)
            swap.replace(at, 5, other);
        for (size_t at; (at = swap.find("HWCTL")) != std::string::npos;)
            swap.replace(at, 5, bin_path("hwctl"));
        run_hwctl(swap);
        Notice unmounted;
        ASSERT_TRUE(watcher->WaitFor(Y_DEVICE_UNMOUNTED, &unmounted));
        EXPECT_EQ(unmounted.device, mounted.newDevice);
        EXPECT_TRUE(mounts_row(point).empty());
        EXPECT_TRUE(wait_until([&] { return !folder_served(root_path() + point); }, 30000000));
        EXPECT_FALSE(YEntry((point + "/hello.txt").c_str()).Exists());
        stop_watching(YMessenger(watcher));
        watcher->Lock();
        watcher->Quit();
        // The new medium is as it was put in, and mounts as itself.
        EXPECT_TRUE(read_file(other) == before) << "the old volume wrote onto the new medium";
        ASSERT_EQ(mount("ext2", point.c_str(), (std::string(c.drive) + "/raw").c_str(), 0, nullptr, 0), Y_OK);
        EXPECT_EQ(read_text(point + "/other.txt"), "another medium\n");
        EXPECT_FALSE(YEntry((point + "/hello.txt").c_str()).Exists());
        ASSERT_EQ(unmount(point.c_str()), Y_OK);
        run_hwctl(std::string("remove ") + c.drive);
    }
}

// A yfs volume's attribute store and the folder of its large values lie at
// its top (where volumes written before keep them, and where they are read
// from at the next mount), yet through the kit they are no entries of it:
// no listing shows them, no lookup finds them, nothing is made or moved in
// their place; the attributes they hold still read. The same names anywhere
// else are ordinary entries.
TEST_F(Mount, TheAttributeStoreIsNoEntryOfTheVolume)
{
    std::string image = ext2_image("hidden", "Hidden");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/094");
    std::string point = mount_point("Hidden");
    ASSERT_EQ(mount("yfs", point.c_str(), "/dev/disk/scsi/094/raw", 0, nullptr, 0), Y_OK);
    const std::string large(100 * 1024, 'v');   // kept in the values folder
    {
        YNode node("/Hidden/hello.txt");
        ASSERT_EQ(node.WriteAttrString("test:note", "kept in the store"), Y_OK);
        ASSERT_EQ(node.WriteAttr("test:large", Y_RAW_TYPE, 0, large.data(), large.size()), ssize_t(large.size()));
    }
    // Written back at the unmount, read again at the mount.
    ASSERT_EQ(unmount("/Hidden"), Y_OK);
    ASSERT_EQ(mount("yfs", point.c_str(), "/dev/disk/scsi/094/raw", 0, nullptr, 0), Y_OK);
    const std::string store = "/Hidden/.yfs_attributes";
    const std::string values = "/Hidden/.yfs_attributes.values";
    ASSERT_TRUE(std::filesystem::is_regular_file(map_system_path(store)));
    ASSERT_TRUE(std::filesystem::is_directory(map_system_path(values)));

    // The kit's objects let go of the volume before it is unmounted.
    {
        const std::set<std::string> expected = {"hello.txt", "docs", "lost+found"};
        YDirectory root("/Hidden");
        ASSERT_EQ(root.InitCheck(), Y_OK);
        EXPECT_EQ(root.CountEntries(), 3);
        std::set<std::string> byEntry, byRef, byDirent;
        YEntry entry;
        while (root.GetNextEntry(&entry) == Y_OK) {
            char name[Y_FILE_NAME_LENGTH];
            ASSERT_EQ(entry.GetName(name), Y_OK);
            byEntry.insert(name);
        }
        EXPECT_EQ(byEntry, expected);
        ASSERT_EQ(root.Rewind(), Y_OK);
        entry_ref ref;
        while (root.GetNextRef(&ref) == Y_OK)
            byRef.insert(ref.name);
        EXPECT_EQ(byRef, expected);
        ASSERT_EQ(root.Rewind(), Y_OK);
        alignas(struct dirent) char buffer[4096];
        for (int32 n; (n = root.GetNextDirents(reinterpret_cast<struct dirent*>(buffer), sizeof buffer)) > 0;) {
            size_t at = 0;
            for (int32 i = 0; i < n; i++) {
                auto* de = reinterpret_cast<struct dirent*>(buffer + at);
                byDirent.insert(de->d_name);
                at += de->d_reclen;
            }
        }
        EXPECT_EQ(byDirent, expected);
        std::set<std::string> walked;
        TNodeWalker walker("/Hidden");
        std::string walkedPath;
        while (walker.GetNextPath(&walkedPath) == Y_OK)
            walked.insert(unmap_system_path(walkedPath));
        EXPECT_EQ(walked, (std::set<std::string> {"/Hidden/hello.txt", "/Hidden/docs", "/Hidden/docs/readme",
                              "/Hidden/lost+found"}));

        for (const std::string& path : {store, values}) {
            SCOPED_TRACE(path);
            std::string name = path.substr(path.rfind('/') + 1);
            EXPECT_FALSE(YEntry(path.c_str()).Exists());
            EXPECT_EQ(YEntry(path.c_str()).InitCheck(), Y_ENTRY_NOT_FOUND);
            EXPECT_EQ(YFile(path.c_str(), Y_READ_ONLY).InitCheck(), Y_ENTRY_NOT_FOUND);
            EXPECT_EQ(YNode(path.c_str()).InitCheck(), Y_ENTRY_NOT_FOUND);
            EXPECT_EQ(YDirectory(path.c_str()).InitCheck(), Y_ENTRY_NOT_FOUND);
            EXPECT_EQ(YFile(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_ERASE_FILE).InitCheck(), Y_NOT_ALLOWED);
            YEntry found;
            EXPECT_EQ(root.FindEntry(name.c_str(), &found), Y_ENTRY_NOT_FOUND);
            EXPECT_FALSE(root.Contains(name.c_str()));
            EXPECT_EQ(root.CreateDirectory(name.c_str(), nullptr), Y_NOT_ALLOWED);
            YEntry moved("/Hidden/hello.txt");
            EXPECT_EQ(moved.Rename(name.c_str(), true), Y_NOT_ALLOWED);
            YEntry inside("/Hidden/docs/readme");
            YDirectory top("/Hidden");
            EXPECT_EQ(inside.MoveTo(&top, name.c_str(), true), Y_NOT_ALLOWED);
        }
        // What a program that reads folders by itself asks of an entry, by
        // the machine's path or by the host's.
        std::string value;
        for (const auto& file : std::filesystem::directory_iterator(map_system_path(values)))
            value = values + "/" + file.path().filename().string();
        ASSERT_FALSE(value.empty());
        for (const std::string& path : {store, values, value, std::string("/Hidden/.yfs_attributes.tmp"),
                 std::string("/Hidden/docs/../.yfs_attributes")}) {
            SCOPED_TRACE(path);
            EXPECT_TRUE(is_volume_store_path(path.c_str()));
            EXPECT_TRUE(is_volume_store_path(map_system_path(path).c_str()));
        }
        for (const std::string& path : {std::string("/Hidden"), std::string("/Hidden/hello.txt"),
                 std::string("/Hidden/docs/.yfs_attributes"), std::string("/Hidden/.yfs_attributes2"),
                 std::string("/boot/home/.yfs_attributes")}) {
            SCOPED_TRACE(path);
            EXPECT_FALSE(is_volume_store_path(path.c_str()));
            EXPECT_FALSE(is_volume_store_path(map_system_path(path).c_str()));
        }
        EXPECT_FALSE(is_volume_store_path(nullptr));
        EXPECT_FALSE(is_volume_store_path(""));
        // Nothing was touched: the store and the files are as they were.
        EXPECT_TRUE(std::filesystem::is_regular_file(map_system_path(store)));
        EXPECT_EQ(read_text("/Hidden/hello.txt"), "hello from ext2\n");
        EXPECT_EQ(read_text("/Hidden/docs/readme"), "a folder's file\n");
        {
            YNode node("/Hidden/hello.txt");
            std::string note;
            ASSERT_EQ(node.ReadAttrString("test:note", &note), Y_OK);
            EXPECT_EQ(note, "kept in the store");
            std::string read(large.size(), '\0');
            EXPECT_EQ(node.ReadAttr("test:large", Y_RAW_TYPE, 0, read.data(), read.size()), ssize_t(large.size()));
            EXPECT_TRUE(read == large);
        }
        // Below the top, the names are any file's.
        {
            YFile file("/Hidden/docs/.yfs_attributes", Y_READ_WRITE | Y_CREATE_FILE);
            ASSERT_EQ(file.InitCheck(), Y_OK);
            EXPECT_EQ(file.Write("mine", 4), 4);
        }
        EXPECT_TRUE(YEntry("/Hidden/docs/.yfs_attributes").Exists());
        YDirectory docs("/Hidden/docs");
        EXPECT_EQ(docs.CountEntries(), 2);
        // The file manager's folder list (in a team of the machine) shows
        // what the kit lists, and its copy of the volume's contents leaves
        // the store behind.
        ASSERT_EQ(create_directory("/boot/home/copied", 0755), Y_OK);
        team_id probe = start_team(test_bin_path("folder_probe"), {"/Hidden", "/boot/home/shown", "/boot/home/copied"});
        ASSERT_GE(probe, 0);
        status_t probeExit = -1;
        ASSERT_EQ(wait_team(probe, 60000000, &probeExit), Y_OK);
        ASSERT_EQ(probeExit, 0);
        std::set<std::string> shown;
        for (const std::string& line : lines_of(read_text("/boot/home/shown")))
            shown.insert(line);
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(std::filesystem::exists(map_system_path("/boot/home/copied/Hidden/hello.txt")));
        EXPECT_FALSE(std::filesystem::exists(map_system_path("/boot/home/copied/Hidden/.yfs_attributes")));
        EXPECT_FALSE(std::filesystem::exists(map_system_path("/boot/home/copied/Hidden/.yfs_attributes.values")));
        std::string copiedNote;
        EXPECT_EQ(YNode("/boot/home/copied/Hidden/hello.txt").ReadAttrString("test:note", &copiedNote), Y_OK);
        EXPECT_EQ(copiedNote, "kept in the store");
    }
    ASSERT_EQ(unmount("/Hidden"), Y_OK);
    // The volume's store went back into it, and a file of that name on a
    // volume of folders is an ordinary file too.
    CommandRun listing = run_shell("debugfs -R 'ls -l /' " + image);
    EXPECT_NE(listing.output.find(".yfs_attributes"), std::string::npos) << listing.output;
    {
        YFile file("/boot/home/.yfs_attributes", Y_READ_WRITE | Y_CREATE_FILE);
        ASSERT_EQ(file.InitCheck(), Y_OK);
    }
    EXPECT_TRUE(YEntry("/boot/home/.yfs_attributes").Exists());
    YEntry("/boot/home/.yfs_attributes").Remove();
}

// A file let go and at once removed, or replaced by a rename, is gone from
// a yfs volume: nothing is left in its place, on the volume or on the medium
// (as a program saving through a temporary file, or a database ending its
// journal, does it).
TEST_F(Mount, AFileClosedAndRemovedAtOnceLeavesNothingBehind)
{
    std::string image = ext2_image("closed", "Closed");
    run_hwctl("add-disk " + image + " /dev/disk/scsi/099");
    std::string point = mount_point("Closed");
    ASSERT_EQ(mount("yfs", point.c_str(), "/dev/disk/scsi/099/raw", 0, nullptr, 0), Y_OK);
    const std::string top = map_system_path(point);
    for (int i = 0; i < 300; i++) {
        ASSERT_TRUE(write_text(point + "/journal", "a page\n"));
        ASSERT_TRUE(std::filesystem::remove(top + "/journal"));
        ASSERT_TRUE(write_text(point + "/saved", "version " + std::to_string(i) + "\n"));
        ASSERT_EQ(read_text(point + "/saved"), "version " + std::to_string(i) + "\n");
        ASSERT_TRUE(write_text(point + "/saved.new", "version " + std::to_string(i + 1) + "\n"));
        std::filesystem::rename(top + "/saved.new", top + "/saved");
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(top))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> {"hello.txt", "docs", "lost+found", "saved"}));
    ASSERT_EQ(unmount(point.c_str()), Y_OK);
    CommandRun listing = run_shell("debugfs -R 'ls /' " + image);
    EXPECT_EQ(listing.output.find(".fuse_hidden"), std::string::npos) << listing.output;
    run_hwctl("remove /dev/disk/scsi/099");
}

namespace {

// Writing a file through a path with links, as a program would (through the
// storage kit, and through the platform's file calls).
struct LinkCase {
    std::string path;        // written through
    std::string landsAt;     // the system path it must land at; empty when refused
};

void write_through_links(const std::vector<LinkCase>& cases, const std::string& outside)
{
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.path);
        YFile file(c.path.c_str(), Y_WRITE_ONLY | Y_CREATE_FILE | Y_ERASE_FILE);
        if (c.landsAt.empty()) {
            EXPECT_NE(file.InitCheck(), Y_OK);
            EXPECT_EQ(sys_open(c.path.c_str(), O_WRONLY | O_CREAT), -1);
            continue;
        }
        ASSERT_EQ(file.InitCheck(), Y_OK);
        ASSERT_EQ(file.Write(c.path.data(), c.path.size()), ssize_t(c.path.size()));
        file.Unset();
        EXPECT_EQ(read_text(c.landsAt), c.path);
        int fd = sys_open(c.path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        char text[256] = {};
        EXPECT_EQ(sys_read(fd, text, sizeof text - 1), ssize_t(c.path.size()));
        EXPECT_EQ(text, c.path);
        sys_close(fd);
    }
    // Folders made through a refused link are refused as well.
    for (const LinkCase& c : cases)
        if (c.landsAt.empty())
            EXPECT_NE(create_directory((c.path + "/folder").c_str(), 0755), Y_OK) << c.path;
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << "written outside the root";
}

} // namespace

// Links on a disk image lead to the system's own places only: an absolute
// target is a system path, mapped into the root; a relative one climbs no
// higher than the system's "/"; one to a host folder outside the root is not
// found (the image comes from outside, and the machine keeps its own tables
// at the root's top, so it is refused rather than taken inside the root),
// so nothing is written there through it. The links' own texts stay as
// stored.
TEST_F(Mount, LinksOnAVolumeLeadOnlyInsideTheRoot)
{
    OutsideFolder outside;
    ASSERT_FALSE(outside.path.empty());
    const auto links = volume_links(outside.path);
    std::string point = mount_image_with_links("Links", links, "/dev/disk/scsi/071");
    ASSERT_FALSE(HasFailure());

    write_through_links({
        {"/Links/out/through-out", ""},
        {"/Links/made", ""},
        {"/Links/climb/through-climb", ""},
        {"/Links/home/through-home", "/boot/home/docs/through-home"},
        {"/Links/home-up/through-home-up", "/boot/home/docs/through-home-up"},
        {"/Links/inside/through-inside", "/Links/docs/through-inside"},
    }, outside.path);

    // Reached through the link to a system path: listed, and its entry is the
    // system's folder; the links themselves read as stored.
    YDirectory home("/Links/home");
    ASSERT_EQ(home.InitCheck(), Y_OK);
    std::set<std::string> names;
    YEntry entry;
    while (home.GetNextEntry(&entry) == Y_OK)
        names.insert(entry.Name());
    EXPECT_EQ(names, (std::set<std::string> {"through-home", "through-home-up"}));
    YPath path;
    ASSERT_EQ(YEntry("/Links/home", true).GetPath(&path), Y_OK);
    EXPECT_EQ(unmap_system_path(path.Path()), "/boot/home/docs");
    EXPECT_NE(YDirectory("/Links/out").InitCheck(), Y_OK);
    for (const auto& [name, target] : links) {
        SCOPED_TRACE(name);
        YSymLink link((point + "/" + name).c_str());
        char text[Y_PATH_NAME_LENGTH];
        ASSERT_GT(link.ReadLink(text, sizeof text), 0);
        EXPECT_EQ(text, target);
    }
    ASSERT_EQ(unmount(point.c_str()), Y_OK);
}

// What the system writes through a path of its own that it maps itself,
// and the host calls then make: folders, files saved whole, a shelf's
// replicants, a picture. Through a volume's link out of the root nothing is
// written (on the host or anywhere); through one to the system's own folder,
// or within the volume, it lands there.
TEST_F(Mount, WritersThroughAVolumesLinksStayInTheRoot)
{
    OutsideFolder outside;
    ASSERT_FALSE(outside.path.empty());
    std::string point = mount_image_with_links("Writes", volume_links(outside.path), "/dev/disk/scsi/072");
    ASSERT_FALSE(HasFailure());
    const std::pair<const char*, std::function<status_t(const std::string& systemPath)>> writers[] = {
        {"folders", [](const std::string& p) { return make_folders(map_system_path(p) + "/a/b"); }},
        {"saved", [](const std::string& p) { return save_file_whole(map_system_path(p), "saved"); }},
        {"shelf", [](const std::string& p) { return YShelf(YRect(0, 0, 99, 99), "shelf", p.c_str()).Save(); }},
        {"picture", [](const std::string& p) {
             auto black = [](int32, uint8* row) { row[0] = row[1] = row[2] = 0; };
             return write_png_file(p.c_str(), 1, 1, PngKind::RGB, nullptr, black);
         }},
    };
    const LinkCase places[] = {
        {point + "/out", ""},
        {point + "/climb", ""},
        {point + "/home", "/boot/home/docs"},
        {point + "/home-up", "/boot/home/docs"},
        {point + "/inside", point + "/docs"},
    };
    for (const auto& [name, write] : writers) {
        for (const LinkCase& place : places) {
            std::string path = place.path + "/" + name;
            SCOPED_TRACE(path);
            status_t status = write(path);
            if (place.landsAt.empty()) {
                EXPECT_NE(status, Y_OK);
                continue;
            }
            EXPECT_EQ(status, Y_OK);
            EXPECT_TRUE(std::filesystem::exists(map_system_path(place.landsAt + "/" + name)));
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside.path)) << "written outside the root";
    ASSERT_EQ(unmount(point.c_str()), Y_OK);
}

// Translators are loaded through a volume's links from the system's own
// folders and the volume itself, never from a host folder outside the root.
TEST_F(Mount, AddOnsThroughAVolumesLinksComeFromInsideTheRoot)
{
    OutsideFolder outside;
    ASSERT_FALSE(outside.path.empty());
    std::string point = mount_image_with_links("Reads", volume_links(outside.path), "/dev/disk/scsi/073");
    ASSERT_FALSE(HasFailure());
    for (const std::string& folder : {outside.path, system_path("/boot/home/docs"), map_system_path(point + "/docs")})
        std::filesystem::copy_file(add_on_path("test_translator.so"), folder + "/test_translator.so");
    const std::pair<std::string, int32> cases[] = {
        {point + "/out", 0},
        {point + "/climb", 0},
        {point + "/home", 1},
        {point + "/inside", 1},
    };
    for (const auto& [folder, loaded] : cases) {
        SCOPED_TRACE(folder);
        YTranslatorRoster roster;
        EXPECT_EQ(roster.AddTranslators(folder.c_str()) == Y_OK, loaded > 0);
        translator_id* ids = nullptr;
        int32 count = -1;
        ASSERT_EQ(roster.GetAllTranslators(&ids, &count), Y_OK);
        delete[] ids;
        EXPECT_EQ(count, loaded);
    }
    ASSERT_EQ(unmount(point.c_str()), Y_OK);
}

// The root's own folders: a link to a system path reaches it, one that
// climbs out of the root is not followed out. (Links the root keeps to host
// files, such as the build tree's programs and add-ons, lead there.)
TEST(RootLinks, LeadToSystemPathsAndNotAboveTheRoot)
{
    OutsideFolder outside;
    ASSERT_FALSE(outside.path.empty());
    std::string folder = system_path("/boot/home/links");
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(system_path("/boot/home/docs"));
    std::filesystem::create_symlink("/boot/home/docs", folder + "/home");
    std::filesystem::create_symlink("../../../boot/home/docs", folder + "/home-up");
    std::filesystem::create_symlink("../../../../../../../../../.." + outside.path, folder + "/climb");
    std::filesystem::create_directories(system_path("/etc"));
    std::filesystem::create_symlink("/etc", folder + "/etc");
    write_through_links({
        {"/boot/home/links/climb/through-climb", ""},
        {"/boot/home/links/home/through-home", "/boot/home/docs/through-home"},
        {"/boot/home/links/home-up/through-home-up", "/boot/home/docs/through-home-up"},
        {"/boot/home/links/etc/through-etc", "/etc/through-etc"},
    }, outside.path);
}
