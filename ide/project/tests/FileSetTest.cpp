/*
 * Checks that named file sets persist through the settings store, and that their flattened form
 * has the right size and stops at damaged lengths. The first test hands sets from one manager to
 * the next through the store, which is opened before any manager is built. The second calls
 * Flatten and Unflatten directly on hand-made sets, then reads entries from raw set data.
 */
#include "VFileSetManager.h"
#include "VSettingsStore.h"
#include "VSourceFile.h"

#include "YByteOrder.h"

#include <testing/TestRoot.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(FileSets, SetsKeepTheFilesThatExistAndSurviveARestart)
{
    ASSERT_EQ(VSettingsStore::Open("Tavik_Prefs"), Y_OK);
    const std::string dir = verdan_test::system_path("/boot/home/sets");
    fs::create_directories(dir);
    std::ofstream(dir + "/a.c") << "a";
    std::ofstream(dir + "/b.h") << "b";
    VSourceFileList files(10, false);
    VSourceFile a((dir + "/a.c").c_str(), false, false, "a.c", nullptr);
    VSourceFile b((dir + "/b.h").c_str(), true, true, "b.h", nullptr);
    VSourceFile gone((dir + "/gone.c").c_str(), false, false, "gone.c", nullptr);
    for (VSourceFile* file : {&a, &b, &gone})
        files.AddFile(file);
    {
        // This scope ends before the next manager is built, so that one can know the sets only
        // from what was stored.
        VFileSetManager manager;
        manager.AddFileSet("Mine", false, files);
        manager.AddFileSet("Project one", true, files);
        VFileSet* set = manager.FindFileSet("Mine");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->fileCount, 2);
        const auto entries = set->Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].path, dir + "/a.c");
        EXPECT_EQ(entries[0].flags, kFileSetOther);   // records without an owner
    }
    // A restart: the global set comes back, the project set does not.
    VFileSetManager again;
    ASSERT_NE(again.FindFileSet("Mine"), nullptr);
    EXPECT_EQ(again.FindFileSet("Project one"), nullptr);
    // False does not mean the removal failed: third is built while again still lives and no longer
    // finds the set.
    EXPECT_FALSE(again.RemoveFileSet("Mine"));
    VFileSetManager third;
    EXPECT_EQ(third.FindFileSet("Mine"), nullptr);
}

TEST(FileSets, BlocksAreSizedAsStoredAndDamageIsRefused)
{
    VPtrList<VFileSet*> sets;
    VFileSet* one = new VFileSet;
    one->name.SetTo("one");
    one->data.assign(100, 0);
    VFileSet* two = new VFileSet;
    two->name.SetTo("two");
    two->data.assign(40, 0);
    sets.AddItem(one);
    sets.AddItem(two);
    FileSetBlock block;
    VFileSetManager::Flatten(sets, &block);
    // 100 + 40 bytes of set data plus 240 bytes of headers; the same total is stored at offset 8
    // of the block.
    EXPECT_EQ(block.bytes.size(), 380u);
    int32 total;
    std::memcpy(&total, block.bytes.data() + 8, 4);
    EXPECT_EQ(total, 380);
    VPtrList<VFileSet*> back;
    EXPECT_TRUE(VFileSetManager::Unflatten(block.bytes.data(), block.bytes.size(), &back));
    ASSERT_EQ(back.CountItems(), 2);
    EXPECT_TRUE(back.ItemAt(1)->name == "two");
    VFileSetManager::DeleteSets(&back);
    // A set claiming more data than the block holds ends the reading.
    std::vector<uint8> cut(block.bytes.begin(), block.bytes.end() - 10);
    // Losing 10 bytes leaves 30 of the second set's 40, so reading fails but the first set stays
    // in the list.
    EXPECT_FALSE(VFileSetManager::Unflatten(cut.data(), cut.size(), &back));
    EXPECT_EQ(back.CountItems(), 1);
    VFileSetManager::DeleteSets(&back);
    // An entry whose length runs past its set is not handed out.
    VFileSet damaged;
    damaged.fileCount = 2;
    // A record's length counts its 3 leading bytes too: 3 + 4 for "/ab" with its terminating zero.
    // The second record starts at 7 and claims 500 of the 14 bytes.
    const int16 good = 3 + 4, bad = 500;
    damaged.data.resize(7 + 7);
    std::memcpy(damaged.data.data(), &good, 2);
    std::memcpy(damaged.data.data() + 3, "/ab", 4);
    std::memcpy(damaged.data.data() + 7, &bad, 2);
    EXPECT_EQ(damaged.Entries().size(), 1u);
    VFileSetManager::DeleteSets(&sets);
}
