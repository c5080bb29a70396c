// Partwright's and the "mbr" map's logic without a window: size texts,
// summaries, labels and mount names as tables; the map's edits written to
// a real image and read back by sfdisk; the edits it refuses.

#include "MbrMap.h"
#include "PartwrightModel.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace verdan_test;

namespace {

TEST(PartwrightModel, SizeTexts)
{
    const struct {
        uint64 blocks;
        uint32 blockSize;
        const char* text;
    } cases[] = {
        {2048, 512, "1024.0 KB"},   // the unit changes only past 1024
        {2050, 512, "1.0 MB"},
        {2880, 512, "1.4 MB"},
        {0, 512, "0.0 KB"},
        {1, 2048, "2.0 KB"},
        {8388608, 512, "4.0 GB"},
        {uint64(3) << 32, 512, "6144.0 GB"},   // no unit past G
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.blocks) + " x " + std::to_string(c.blockSize));
        EXPECT_EQ(partwright::SizeText(c.blocks, c.blockSize), c.text);
    }
}

TEST(PartwrightModel, SummariesJoinNamesAndStayWithinTheirBytes)
{
    std::string summary;
    for (const char* name : {"/disk", "/disk1", "/disk2"})
        partwright::AppendSummary(&summary, name);
    EXPECT_EQ(summary, "/disk, /disk1, /disk2");

    std::string longer;
    const std::string name(100, 'n');
    for (int i = 0; i < 6; i++)
        partwright::AppendSummary(&longer, name.c_str());
    // Two names fit; the third is cut once, and nothing follows the cut.
    EXPECT_EQ(longer, name + ", " + name + ", ...");
    partwright::AppendSummary(&longer, "x");
    EXPECT_LE(longer.size(), 255u);
    EXPECT_EQ(longer, name + ", " + name + ", ...");
}

TEST(PartwrightModel, LabelsAndMountNames)
{
    PartitionRecord record {};
    const struct {
        const char* type;
        const char* fsName;
        const char* volume;
        const char* label;
    } labels[] = {
        {"Linux", "Ext2", "home", "Linux (home)"},
        {"Linux", "Ext2", "", "Linux"},
        {"", "Ext2", "home", "Ext2 (home)"},
        {"", "unknown", "", "unknown"},
    };
    for (const auto& c : labels) {
        SCOPED_TRACE(c.label);
        snprintf(record.type_label, 256, "%s", c.type);
        snprintf(record.fs_name, 256, "%s", c.fsName);
        snprintf(record.volume_name, 256, "%s", c.volume);
        EXPECT_EQ(partwright::PartitionLabel(record), c.label);
    }
    EXPECT_EQ(partwright::MountBaseName(""), "/disk");
    EXPECT_EQ(partwright::MountBaseName("DATA"), "/DATA");
    EXPECT_EQ(partwright::MountBaseName("a/b"), "/a:b");
    EXPECT_EQ(partwright::MountBaseName("/x//"), "/:x::");
    EXPECT_EQ(partwright::VirtualDevicePath("/dev/disk/scsi/020/raw", 0, 2), "/dev/disk/scsi/020/0_2");
}

TEST(PartwrightModel, MountFoldersAreMadeInTheRootWithACounter)
{
    int32 counter = 1;
    std::string folders[3];
    for (auto& folder : folders) {
        ASSERT_EQ(partwright::MakeMountFolder("/disk", &counter, &folder), Y_OK);
        // As a mounted volume fills it.
        std::ofstream(root_path() + folder + "/file") << "x";
    }
    EXPECT_EQ(folders[0], "/disk");
    EXPECT_EQ(folders[1], "/disk1");
    EXPECT_EQ(folders[2], "/disk2");
    for (const auto& folder : folders)
        EXPECT_TRUE(std::filesystem::is_directory(root_path() + folder)) << folder;
    // A folder that holds something is passed over; an empty one is taken
    // again without a counter.
    std::string again;
    counter = 1;
    ASSERT_EQ(partwright::MakeMountFolder("/disk", &counter, &again), Y_OK);
    EXPECT_EQ(again, "/disk3");
    std::filesystem::remove(root_path() + "/disk1/file");
    counter = 1;
    ASSERT_EQ(partwright::MakeMountFolder("/disk", &counter, &again), Y_OK);
    EXPECT_EQ(again, "/disk1");
    // The machine's own folders are never mount points.
    counter = 1;
    ASSERT_EQ(partwright::MakeMountFolder("/boot", &counter, &again), Y_OK);
    EXPECT_EQ(again, "/boot1");
}

// An sfdisk-made image, and its partitions as sfdisk -J reads them back.
class PartwrightMapEdits : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(have_tool("sfdisk", "fdisk"));
        std::filesystem::create_directories(root_path() + "/scratch");
        fImage = root_path() + "/scratch/edit.img";
        ASSERT_EQ(run_shell("rm -f " + fImage + " && truncate -s 32M " + fImage).status, 0);
        ASSERT_EQ(run_shell("printf 'label: dos\\nstart=2048, size=8192, type=83\\nstart=10240, size=8192, type=c\\n' "
                            "| sfdisk -q " + fImage)
                      .status,
            0);
    }
    mbr::EditMap Load()
    {
        std::ifstream in(fImage, std::ios::binary);
        uint8 sector[512];
        in.read(reinterpret_cast<char*>(sector), 512);
        return mbr::EditMap(sector, 65536);
    }
    void Store(const mbr::EditMap& map)
    {
        uint8 sector[512];
        map.Sector(sector);
        std::fstream out(fImage, std::ios::binary | std::ios::in | std::ios::out);
        out.write(reinterpret_cast<const char*>(sector), 512);
    }
    // "start size type" per partition, as sfdisk lists them.
    std::string Sfdisk()
    {
        CommandRun result = run_shell("sfdisk -J " + fImage + " | python3 -c 'import json,sys; "
                                      "t=json.load(sys.stdin)[\"partitiontable\"];"
                                      "[print(p[\"start\"], p[\"size\"], p[\"type\"]) for p in t[\"partitions\"]]'");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    std::string fImage;
};

TEST_F(PartwrightMapEdits, AddDeleteResizeAndTypeAsSfdiskReadsThem)
{
    mbr::EditMap map = Load();
    int slot = -1, other = -1;
    EXPECT_EQ(map.Add(20480, 4096, 0x07, &slot, &other), mbr::Refusal::None);
    EXPECT_EQ(slot, 2);
    Store(map);
    EXPECT_EQ(Sfdisk(), "2048 8192 83\n10240 8192 c\n20480 4096 7\n");

    map = Load();
    EXPECT_EQ(map.Delete(0), mbr::Refusal::None);
    EXPECT_EQ(map.Resize(1, 10240, 10000, &other), mbr::Refusal::None);
    EXPECT_EQ(map.SetType(2, 0xEB), mbr::Refusal::None);
    Store(map);
    EXPECT_EQ(Sfdisk(), "10240 10000 c\n20480 4096 eb\n");

    // The freed first slot is used again.
    map = Load();
    EXPECT_EQ(map.Add(2048, 100, 0x83, &slot, &other), mbr::Refusal::None);
    EXPECT_EQ(slot, 0);
    Store(map);
    EXPECT_EQ(Sfdisk(), "2048 100 83\n10240 10000 c\n20480 4096 eb\n");
}

TEST_F(PartwrightMapEdits, EditsThatWouldBreakTheMapAreRefused)
{
    const struct {
        const char* what;
        std::function<mbr::Refusal(mbr::EditMap&, int*)> edit;
        mbr::Refusal refusal;
        int other;
    } cases[] = {
        {"add over partition 2", [](mbr::EditMap& m, int* o) { int s; return m.Add(12000, 100, 0x83, &s, o); },
            mbr::Refusal::Overlap, 1},
        {"add past the end", [](mbr::EditMap& m, int* o) { int s; return m.Add(60000, 6000, 0x83, &s, o); },
            mbr::Refusal::PastEnd, -1},
        {"add at the end", [](mbr::EditMap& m, int* o) { int s; return m.Add(65536, 1, 0x83, &s, o); },
            mbr::Refusal::PastEnd, -1},
        {"add over the map", [](mbr::EditMap& m, int* o) { int s; return m.Add(0, 100, 0x83, &s, o); },
            mbr::Refusal::OverBootRecord, -1},
        {"add empty", [](mbr::EditMap& m, int* o) { int s; return m.Add(30000, 0, 0x83, &s, o); },
            mbr::Refusal::ZeroSize, -1},
        {"add type 0", [](mbr::EditMap& m, int* o) { int s; return m.Add(30000, 10, 0, &s, o); },
            mbr::Refusal::BadType, -1},
        {"add extended", [](mbr::EditMap& m, int* o) { int s; return m.Add(30000, 10, 0x05, &s, o); },
            mbr::Refusal::Extended, -1},
        {"grow into partition 2", [](mbr::EditMap& m, int* o) { return m.Resize(0, 2048, 9000, o); },
            mbr::Refusal::Overlap, 1},
        {"grow past the end", [](mbr::EditMap& m, int* o) { return m.Resize(1, 10240, 60000, o); },
            mbr::Refusal::PastEnd, -1},
        {"resize an unused slot", [](mbr::EditMap& m, int* o) { return m.Resize(3, 40000, 10, o); },
            mbr::Refusal::EmptySlot, -1},
        {"delete an unused slot", [](mbr::EditMap& m, int*) { return m.Delete(2); }, mbr::Refusal::EmptySlot, -1},
        {"retype to 0", [](mbr::EditMap& m, int*) { return m.SetType(0, 0); }, mbr::Refusal::BadType, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mbr::EditMap map = Load();
        int other = -1;
        EXPECT_EQ(c.edit(map, &other), c.refusal);
        EXPECT_EQ(other, c.other);
        EXPECT_FALSE(mbr::RefusalText(c.refusal, other).empty());
        // A refused edit leaves the map as it was.
        Store(map);
        EXPECT_EQ(Sfdisk(), "2048 8192 83\n10240 8192 c\n");
    }
    // All four slots taken.
    mbr::EditMap map = Load();
    int slot, other;
    ASSERT_EQ(map.Add(20000, 10, 0x83, &slot, &other), mbr::Refusal::None);
    ASSERT_EQ(map.Add(30000, 10, 0x83, &slot, &other), mbr::Refusal::None);
    EXPECT_EQ(map.Add(40000, 10, 0x83, &slot, &other), mbr::Refusal::NoFreeSlot);
}

// A 3 TiB disk (a sparse image): a partition may end past sector 2^32 as
// long as its start and size each fit their 32-bit fields.
TEST_F(PartwrightMapEdits, PartitionsPastTwoTebibytesKeepToTheirFields)
{
    ASSERT_EQ(run_shell("rm -f " + fImage + " && truncate -s 3T " + fImage).status, 0);
    const uint64 sectors = uint64(3) << 31;
    const uint8 blank[512] = {};
    mbr::EditMap map(blank, sectors);
    int slot = -1, other = -1;
    // The first 2 TiB in two; then one that starts at the last sector a
    // field holds and ends past 2^32, changed in place as the dialog does
    // to retype it.
    EXPECT_EQ(map.Add(2048, 2147483648u, 0x83, &slot, &other), mbr::Refusal::None);
    EXPECT_EQ(map.Add(2147485696u, 2147481599u, 0x83, &slot, &other), mbr::Refusal::None);
    EXPECT_EQ(map.Add(4294967295u, 1000000, 0x07, &slot, &other), mbr::Refusal::None);
    EXPECT_EQ(map.Resize(2, 4294967295u, 2000000, &other), mbr::Refusal::None);
    Store(map);
    EXPECT_EQ(Sfdisk(), "2048 2147483648 83\n2147485696 2147481599 83\n4294967295 2000000 7\n");

    const struct {
        const char* what;
        std::function<mbr::Refusal(mbr::EditMap&)> edit;
    } cases[] = {
        {"start past the field", [](mbr::EditMap& m) { return m.Resize(2, 4294967296u, 10, nullptr); }},
        {"size past the field", [](mbr::EditMap& m) { return m.Resize(0, 2048, 4294967296u, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.edit(map), mbr::Refusal::TooFar);
        EXPECT_FALSE(mbr::RefusalText(mbr::Refusal::TooFar, -1).empty());
    }
    // Past the disk's end is still the end's refusal.
    EXPECT_EQ(map.Resize(2, sectors - 10, 11, nullptr), mbr::Refusal::PastEnd);
}

// The guard sector of a GUID map (sfdisk's) is told from a boot record's
// map, which is not one.
TEST_F(PartwrightMapEdits, TheGuardOfAGuidMapIsKnown)
{
    auto first = [&] {
        std::ifstream in(fImage, std::ios::binary);
        std::vector<uint8> sector(512);
        in.read(reinterpret_cast<char*>(sector.data()), 512);
        return sector;
    };
    EXPECT_FALSE(mbr::HoldsGuidMap(first().data()));
    ASSERT_EQ(run_shell("printf 'label: gpt\\nstart=2048, size=8192\\n' | sfdisk -q " + fImage).status, 0);
    EXPECT_TRUE(mbr::HoldsGuidMap(first().data()));
    EXPECT_FALSE(mbr::PrimariesSound(first().data(), nullptr));
    const uint8 blank[512] = {};
    EXPECT_FALSE(mbr::HoldsGuidMap(blank));
}

}   // namespace
