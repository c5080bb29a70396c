// Installed-package records.

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "File.h"
#include "FsInfo.h"
#include "NodeInfo.h"
#include "Resources.h"
#include "Volume.h"
#include "VolumeRoster.h"
#include "installer/PackageRoster.h"

using namespace installer;

namespace {

// The device number of the boot volume, for naming that volume explicitly where -1 would mean
// something wider.
dev_t BootDevice()
{
    YVolumeRoster roster;
    YVolume boot;
    roster.GetBootVolume(&boot);
    return boot.Device();
}

// The folder with the boot volume's records, as a path of the host below the test root, so that it
// can be checked with plain file calls.
std::string BootPackages()
{
    return verdan_test::system_path("/boot/home/config/settings/Glenvar/packages");
}

// Every test starts with this, because records from an earlier test would turn up in searches and
// walks. A folder that does not exist yet is no error for remove_all.
void ClearBoot()
{
    std::filesystem::remove_all(BootPackages());
}

// An item with the four fields that the searches compare. It exists in memory only until
// CreateRecord writes it to a volume.
PackageItem Item(const char* name, const char* version, const char* developer = "Maker",
    int32 release = 0)
{
    PackageItem item;
    item.record.ReplaceString("package", name);
    item.record.ReplaceString("version", version);
    item.record.ReplaceString("developer", developer);
    item.record.ReplaceInt32("releasedate", release);
    return item;
}

// A folder of the test root mounted as a volume while the object lives.
class ScratchVolume {
public:
    // Makes the folder and mounts it with the given flags, which decide how the roster treats the
    // volume. EXPECT is used because gtest's ASSERT macros return from the function and cannot be
    // used in a constructor.
    ScratchVolume(const char* name, uint32 flags)
    {
        fFolder = verdan_test::root_path() + "/vol-" + name;
        std::filesystem::create_directories(fFolder);
        EXPECT_EQ(fs_mount_volume(fFolder.c_str(), name, flags, &fDevice), Y_OK);
    }
    // Unmounts first, so that the volume is no longer listed when its folder goes away.
    ~ScratchVolume()
    {
        fs_unmount_volume(fDevice);
        std::filesystem::remove_all(fFolder);
    }
    dev_t Device() const { return fDevice; }
    const std::string& Folder() const { return fFolder; }

private:
    std::string fFolder;
    dev_t fDevice = -1;
};

// Collects the names of all packages that a walk returns; a device of -1 walks more than one
// volume. The roster keeps its place between calls, so each walk needs a new one.
std::vector<std::string> Walk(dev_t device)
{
    std::vector<std::string> names;
    PackageRoster roster;
    for (;;) {
        // A new item for each record, because reading merges into the item and fields of the
        // previous record would stay.
        PackageItem item;
        if (roster.GetNextPackage(&item, kRecordAll, device) != Y_OK)
            break;
        names.push_back(item.String("package"));
    }
    // The walk follows the order of the folder on disk, which is not fixed, so the names are
    // sorted for comparing.
    std::sort(names.begin(), names.end());
    return names;
}

}   // namespace

TEST(PackageRecords, ACreatedRecordReadsBackWithItsFieldsAndType)
{
    ClearBoot();
    PackageRoster roster;
    PackageItem item = Item("Alpha", "1.2");
    // Too large for 32 bits, so a size cut down on the way would be noticed.
    item.record.ReplaceInt64("installsize", 5000000000LL);
    item.update.AddString("upgrade", "Alpha 2.0");
    // With -1 as the device, the record goes to the boot volume.
    ASSERT_EQ(roster.CreateRecord(&item, -1), Y_OK);
    // The file is named after package and version put together, with .db at the end.
    std::string path = BootPackages() + "/Alpha1.2.db";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);

    YNode node(path.c_str());
    YNodeInfo info(&node);
    char type[Y_MIME_TYPE_LENGTH];
    ASSERT_EQ(info.GetType(type), Y_OK);
    EXPECT_STREQ(type, kRecordMimeType);

    PackageItem read;
    YEntry entry(path.c_str());
    // Reads from the file into an empty item, so whatever is checked below has really been stored.
    ASSERT_EQ(roster.ReadRecord(&read, &entry, kRecordAll), Y_OK);
    EXPECT_EQ(read.String("package"), "Alpha");
    int64 size = 0;
    read.record.FindInt64("installsize", &size);
    EXPECT_EQ(size, 5000000000LL);
    bool anon = false;
    // The item never set this field; creating the record adds it.
    EXPECT_EQ(read.record.FindBool("anonsid", &anon), Y_OK);
    EXPECT_TRUE(anon);
    std::string upgrade;
    EXPECT_EQ(read.update.FindString("upgrade", &upgrade), Y_OK);
    EXPECT_EQ(upgrade, "Alpha 2.0");
    entry_ref ref;
    entry.GetRef(&ref);
    // Reading also notes which file the item came from, which is what a later WriteRecord goes by.
    EXPECT_EQ(read.recordRef, ref);

    // Creating it again reuses the file.
    item.record.ReplaceString("description", "second");
    ASSERT_EQ(roster.CreateRecord(&item, -1), Y_OK);
    // Counts the entries of the folder: a second record under another name would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(BootPackages()),
                  std::filesystem::directory_iterator()), 1);
    PackageItem again;
    // The name is given in lower case on purpose, as the search ignores case.
    ASSERT_EQ(roster.FindPackage(&again, "alpha", nullptr, nullptr), Y_OK);
    EXPECT_EQ(again.String("description"), "second");
}

TEST(PackageRecords, RecordNamesStayInsideThePackagesFolder)
{
    // Slashes in name and version become underscores while dots stay. "dir/name" with "2/.." gives
    // "dir_name" + "2_.." + ".db", which is "dir_name2_...db".
    struct Case {
        const char* name;
        const char* version;
        const char* file;
    } cases[] = {
        {"A", "1", "A1.db"},
        {"../../../../escape", "1", ".._.._.._.._escape1.db"},
        {"dir/name", "2/..", "dir_name2_...db"},
        {"..", ".", "....db"},
        {"/", "/", "__.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBoot();
        EXPECT_EQ(PackageRoster::RecordFileName(c.name, c.version), c.file);
        PackageRoster roster;
        PackageItem item = Item(c.name, c.version);
        ASSERT_EQ(roster.CreateRecord(&item, -1), Y_OK);
        struct stat st;
        EXPECT_EQ(stat((BootPackages() + "/" + c.file).c_str(), &st), 0);
        PackageItem found;
        // The search compares the fields stored in the record and not the file name, so the
        // original name with its slashes still finds it.
        EXPECT_EQ(roster.FindPackage(&found, c.name, c.version, nullptr), Y_OK);
    }
    std::string longName(400, 'x');
    std::string file = PackageRoster::RecordFileName(longName, "1");
    // 400 letters, the version and .db would make 404 bytes. The name is cut to 255, a common
    // limit for file names, and the ending must survive the cut.
    EXPECT_EQ(file.size(), 255u);
    EXPECT_EQ(file.substr(file.size() - 3), ".db");
    EXPECT_FALSE(std::filesystem::exists(verdan_test::system_path("/boot/escape1.db")));
}

TEST(PackageRecords, SearchesMatchAsTheManagerExpects)
{
    ClearBoot();
    PackageRoster roster;
    // Release dates are the last values: 100, 95, 99 and 50. They are close together and out of
    // order, so the search for a previous release has to compare them.
    std::vector<PackageItem> items{Item("Alpha", "1.2", "Maker", 100), Item("Alpha", "1.3", "Maker", 95),
        Item("Alpha", "1.4", "Other", 99), Item("Beta", "1.2.0", "Maker", 50)};
    items[1].record.ReplaceString("sid", "S-1");
    items[1].record.ReplaceString("pid", "P-9");
    for (PackageItem& item : items)
        ASSERT_EQ(roster.CreateRecord(&item, -1), Y_OK);

    // A null version or developer matches any. Versions are compared whole, so "1.2" does not find
    // "1.2.0", and all the criteria given must fit the same record: 1.4 exists, but not from
    // Maker.
    struct Case {
        const char* name;
        const char* version;
        const char* developer;
        const char* foundVersion;   // null: not found
    } finds[] = {
        {"alpha", "1.2", nullptr, "1.2"},
        {"ALPHA", "1.3", "maker", "1.3"},
        {"Alpha", "1.4", "Maker", nullptr},
        {"Beta", "1.2", nullptr, nullptr},
        {"Beta", nullptr, nullptr, "1.2.0"},
        {"Gamma", nullptr, nullptr, nullptr},
    };
    for (const Case& c : finds) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.version ? c.version : "-"));
        PackageItem found;
        status_t status = roster.FindPackage(&found, c.name, c.version, c.developer);
        if (c.foundVersion == nullptr) {
            EXPECT_NE(status, Y_OK);
        } else {
            ASSERT_EQ(status, Y_OK);
            EXPECT_EQ(found.String("version"), c.foundVersion);
        }
    }

    PackageItem bySid;
    // Both identifiers are compared without regard to case.
    EXPECT_EQ(roster.FindPackageBySid(&bySid, "s-1", "p-9"), Y_OK);
    EXPECT_EQ(bySid.String("version"), "1.3");
    // Unlike a null developer above, a null pid does not stand for any pid: the record has P-9 and
    // is not found.
    EXPECT_NE(roster.FindPackageBySid(&bySid, "S-1", nullptr), Y_OK);
    EXPECT_NE(roster.FindPackageBySid(&bySid, "S-1", "P-8"), Y_OK);

    // Looks for the latest release strictly before the date. For 100 without a developer, 100
    // itself is out and 99 wins, which is 1.4. With Maker given, 1.4 is out too and 95 is left,
    // which is 1.3. Nothing of Alpha is older than 95.
    struct Previous {
        int32 date;
        const char* developer;
        const char* version;
    } previous[] = {
        {100, "Maker", "1.3"},   // released at the date itself: not previous
        {105, "Maker", "1.2"},   // 5 before wins over 10 before
        {105, nullptr, "1.2"},
        {100, nullptr, "1.4"},
        {95, nullptr, nullptr},
    };
    for (const Previous& p : previous) {
        SCOPED_TRACE(p.date);
        PackageItem found;
        status_t status = roster.FindPreviousRelease(&found, "alpha", p.developer, p.date);
        if (p.version == nullptr) {
            EXPECT_NE(status, Y_OK);
        } else {
            ASSERT_EQ(status, Y_OK);
            EXPECT_EQ(found.String("version"), p.version);
        }
    }
}

TEST(PackageRecords, WalksCoverEveryPersistentVolumeAndOnlyThose)
{
    ClearBoot();
    // The three volumes differ in what counts for a walk: one is persistent and gets a record, one
    // gets a record but is not persistent, and one is persistent but gets none.
    ScratchVolume disk("Disk", Y_FS_IS_PERSISTENT | Y_FS_HAS_ATTR | Y_FS_HAS_MIME);
    ScratchVolume ram("Ram", Y_FS_HAS_ATTR | Y_FS_HAS_MIME);
    ScratchVolume empty("Empty", Y_FS_IS_PERSISTENT | Y_FS_HAS_ATTR);
    PackageRoster roster;
    PackageItem onBoot = Item("OnBoot", "1");
    PackageItem onDisk = Item("OnDisk", "1");
    PackageItem onRam = Item("OnRam", "1");
    ASSERT_EQ(roster.CreateRecord(&onBoot, -1), Y_OK);
    // The packages folder does not exist on the new volume, so creating the record has to make it.
    ASSERT_EQ(roster.CreateRecord(&onDisk, disk.Device()), Y_OK);
    ASSERT_EQ(roster.CreateRecord(&onRam, ram.Device()), Y_OK);
    EXPECT_TRUE(std::filesystem::exists(
        disk.Folder() + "/home/config/settings/Glenvar/packages/OnDisk1.db"));
    // An unreadable entry is passed over.
    std::filesystem::create_directories(BootPackages() + "/a folder");

    // A walk over -1 takes in the boot volume and Disk. Ram is left out although it has a record,
    // and Empty adds nothing.
    EXPECT_EQ(Walk(-1), (std::vector<std::string>{"OnBoot", "OnDisk"}));
    EXPECT_EQ(Walk(disk.Device()), std::vector<std::string>{"OnDisk"});
    EXPECT_EQ(Walk(BootDevice()), std::vector<std::string>{"OnBoot"});
    // A named volume is walked even when it is not persistent.
    EXPECT_EQ(Walk(ram.Device()), std::vector<std::string>{"OnRam"});
    PackageItem none;
    PackageRoster walker;
    // Checked for a negative value, which is an error code, on a volume without a packages folder.
    EXPECT_LT(walker.GetNextPackage(&none, kRecordAll, empty.Device()), 0);
    EXPECT_FALSE(walker.HasPackagesFolder(empty.Device()));
    EXPECT_TRUE(walker.HasPackagesFolder(disk.Device()));

    PackageItem found;
    // Without a device the search covers the same volumes as a walk over -1, so the record on Ram
    // stays unseen.
    EXPECT_NE(roster.FindPackage(&found, "OnRam", nullptr, nullptr), Y_OK);
    EXPECT_EQ(roster.FindPackage(&found, "OnDisk", nullptr, nullptr, disk.Device()), Y_OK);
    EXPECT_NE(roster.FindPackage(&found, "OnDisk", nullptr, nullptr, BootDevice()), Y_OK);
}

TEST(PackageRecords, OlderRecordsAreReadFromAttributes)
{
    // Builds a record in the older form, where every field is an attribute of the file and there
    // is no resource to read.
    ClearBoot();
    std::filesystem::create_directories(BootPackages());
    std::string path = BootPackages() + "/Legacy";
    YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), Y_OK);
    file.WriteAttr("pkgname", 'CSTR', 0, "Legacy", 7);
    std::string longText(600, 'd');
    file.WriteAttr("pkgdescription", 'CSTR', 0, longText.c_str(), longText.size() + 1);
    // Numbers are stored with the highest byte first: 0, 0, 1, 0 is 256. Read the other way round
    // it would be 65536.
    const unsigned char release[4] = {0, 0, 1, 0};
    file.WriteAttr("pkgreleasedate", 'LONG', 0, release, 4);
    // Two bytes where a number needs four: the field must be read as 0 and not as some part of a
    // value.
    const unsigned char shortSize[2] = {1, 2};
    file.WriteAttr("pkginstallsize", 'LONG', 0, shortSize, 2);
    const unsigned char installed[4] = {0x7f, 0, 0, 1};
    file.WriteAttr("pkginstalldate", 'LONG', 0, installed, 4);

    PackageRoster roster;
    PackageItem item;
    YEntry entry(path.c_str());
    ASSERT_EQ(roster.ReadRecord(&item, &entry, kRecordAll), Y_OK);
    EXPECT_EQ(item.String("package"), "Legacy");
    EXPECT_EQ(item.String("version"), "");
    // 600 letters were written and 511 come back, so a long text is cut and not refused.
    EXPECT_EQ(item.String("description"), std::string(511, 'd'));
    // The first two fields come from the attributes above. The last two have no attribute in the
    // file and show the values used in that case, 0 and 255.
    struct Number {
        const char* field;
        int32 value;
    } numbers[] = {{"releasedate", 256}, {"installdate", 0x7f000001}, {"mediatype", 0},
        {"softtype", 255}};
    for (const Number& n : numbers)
        EXPECT_EQ(item.Int32(n.field), n.value) << n.field;
    // Starts at -1 so that the 0 checked below must have come from the record; the two flags start
    // as true for the same reason.
    int64 size = -1;
    item.record.FindInt64("installsize", &size);
    EXPECT_EQ(size, 0);
    bool reg = true, up = true;
    item.record.FindBool("regservice", &reg);
    item.record.FindBool("upservice", &up);
    EXPECT_FALSE(reg);
    EXPECT_FALSE(up);
    PackageItem found;
    // The search finds it by walking the folder, so neither the older form nor a file name without
    // .db hides a record.
    EXPECT_EQ(roster.FindPackage(&found, "legacy", nullptr, nullptr), Y_OK);
}

TEST(PackageRecords, ReadingMergesIntoTheItem)
{
    ClearBoot();
    PackageRoster roster;
    PackageItem first = Item("First", "1");
    // A field that the second record does not have, to show what stays in the item after the
    // second read.
    first.record.AddString("extra", "from first");
    ASSERT_EQ(roster.CreateRecord(&first, -1), Y_OK);

    // A record written elsewhere with only some fields.
    std::string path = BootPackages() + "/Second1.db";
    {
        // The block ends the life of the file and its resources before the record is read through
        // the roster.
        YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE);
        YResources resources(&file, true);
        YMessage partial;
        partial.AddString("package", "Second");
        // Flatten writes into memory it is given, so the string must have the full flattened size
        // first.
        std::string data((size_t)partial.FlattenedSize(), '\0');
        partial.Flatten(data.data(), (ssize_t)data.size());
        ASSERT_EQ(resources.AddResource('info', 1, data.data(), data.size()), Y_OK);
        ASSERT_EQ(resources.Sync(), Y_OK);
    }
    PackageItem item;
    YEntry a((BootPackages() + "/First1.db").c_str());
    YEntry b(path.c_str());
    ASSERT_EQ(roster.ReadRecord(&item, &a, kRecordInfo), Y_OK);
    // The second read replaces the fields its record has and leaves the others: package becomes
    // Second, while version and extra are still those of First.
    ASSERT_EQ(roster.ReadRecord(&item, &b, kRecordInfo), Y_OK);
    EXPECT_EQ(item.String("package"), "Second");
    EXPECT_EQ(item.String("version"), "1");
    EXPECT_EQ(item.String("extra"), "from first");

    // A damaged 'info' is refused by a direct read.
    {
        YFile file(path.c_str(), Y_READ_WRITE);
        YResources resources(&file);
        // The old resource is removed first, so the seven bytes that are no message are all that
        // is left under this type and id.
        resources.RemoveResource('info', 1);
        resources.AddResource('info', 1, "garbage", 7);
        resources.Sync();
    }
    PackageItem damaged;
    EXPECT_NE(roster.ReadRecord(&damaged, &b, kRecordAll), Y_OK);
    YEntry missing((BootPackages() + "/missing.db").c_str());
    EXPECT_NE(roster.ReadRecord(&damaged, &missing, kRecordAll), Y_OK);
    // Writing into a file that is gone fails and makes nothing.
    PackageItem gone = Item("Gone", "1");
    // Gives the item a reference to a name that has no file. WriteRecord goes by this reference,
    // and unlike CreateRecord it must not make the file.
    get_ref_for_path((BootPackages() + "/Gone1.db").c_str(), &gone.recordRef);
    EXPECT_NE(roster.WriteRecord(&gone, kRecordAll), Y_OK);
    EXPECT_FALSE(std::filesystem::exists(BootPackages() + "/Gone1.db"));
}

// Two programs holding one record (the manager's list and an install from
// a shell): each write changes in the file only the fields its item
// changed since it read the record, lists and dropped fields included, so
// neither loses what the other wrote.
TEST(PackageRecords, AWriteChangesOnlyTheFieldsItsItemChanged)
{
    ClearBoot();
    PackageRoster roster;
    PackageItem made = Item("Shared", "1.0");
    made.record.AddString("installed", "Shared/");
    made.record.AddString("installroot", "/boot/apps");
    ASSERT_EQ(roster.CreateRecord(&made, -1), Y_OK);
    // Both items are read from the same state of the file, before either one writes.
    PackageItem manager, install;
    ASSERT_EQ(roster.FindPackage(&manager, "Shared", "1.0", nullptr), Y_OK);
    ASSERT_EQ(roster.FindPackage(&install, "Shared", "1.0", nullptr), Y_OK);

    install.record.ReplaceString("description", "installed again");
    // The list is removed and built again, so the whole field counts as changed and not just its
    // new entries.
    install.record.RemoveName("installed");
    for (const char* entry : {"Shared/", "Shared/readme", "Shared/lib/"})
        install.record.AddString("installed", entry);
    ASSERT_EQ(roster.WriteRecord(&install, kRecordInfo), Y_OK);

    // This item still has the old description and the old list. It changes one field and drops
    // another, and its write may carry only those two to the file.
    manager.record.ReplaceBool("upservice", false);
    manager.record.RemoveName("installroot");
    ASSERT_EQ(roster.WriteRecord(&manager, kRecordInfo), Y_OK);
    // The item holds what was written.
    EXPECT_EQ(manager.String("description"), "installed again");

    PackageItem now;
    ASSERT_EQ(roster.FindPackage(&now, "Shared", "1.0", nullptr), Y_OK);
    EXPECT_EQ(now.String("description"), "installed again");
    std::vector<std::string> installed;
    const char* entry;
    for (int32 i = 0; now.record.FindString("installed", i, &entry) == Y_OK; i++)
        installed.push_back(entry);
    // The list written by the install is complete and in order, though the manager's item had only
    // its first entry when it wrote.
    EXPECT_EQ(installed, (std::vector<std::string>{"Shared/", "Shared/readme", "Shared/lib/"}));
    // The fallback is true, so a missing field would fail here just like a wrong value.
    EXPECT_FALSE(now.record.GetBool("upservice", true));
    EXPECT_FALSE(now.record.HasData("installroot", Y_ANY_TYPE));

    // A later write of the install's item, unchanged since, changes nothing.
    ASSERT_EQ(roster.WriteRecord(&install, kRecordInfo), Y_OK);
    // The install's item still holds installroot and has not seen the manager's change. Writing it
    // again must neither bring back the dropped field nor reset upservice.
    PackageItem after;
    ASSERT_EQ(roster.FindPackage(&after, "Shared", "1.0", nullptr), Y_OK);
    EXPECT_FALSE(after.record.GetBool("upservice", true));
    EXPECT_FALSE(after.record.HasData("installroot", Y_ANY_TYPE));
}
