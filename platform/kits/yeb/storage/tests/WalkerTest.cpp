// The node, query and volume walkers.

#include "Entry.h"
#include "FsInfo.h"
#include "Node.h"
#include "NodeWalker.h"
#include "QueryWalker.h"
#include "StorageTestUtil.h"
#include "VolWalker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage_test;

namespace {

// Lists a tree with the external find tool, so the walker is checked against an independent
// result. The path reaches the shell unquoted and so must hold no spaces or shell characters. If
// popen fails the set stays empty.
std::set<std::string> find_all(const std::string& dir, bool withTop)
{
    std::set<std::string> out;
    std::string cmd = "find " + dir + (withTop ? "" : " -mindepth 1");
    FILE* p = popen(cmd.c_str(), "r");
    char line[4096];
    while (p != nullptr && fgets(line, sizeof(line), p) != nullptr) {
        std::string s(line);
        // fgets keeps the newline, which would make every path differ from HostPath().
        s.pop_back();
        out.insert(s);
    }
    if (p != nullptr)
        pclose(p);
    return out;
}

// Each of the 5 sN folders adds itself, inner, 4 f files and 4 g files, 10 entries; with the link
// that makes 51 below the top, 52 with it.
std::string make_tree(const char* name)
{
    std::string dir = boot_scratch(name);
    for (int d = 0; d < 5; d++) {
        std::string sub = dir + "/s" + std::to_string(d);
        mkdir(sub.c_str(), 0755);
        mkdir((sub + "/inner").c_str(), 0755);
        for (int f = 0; f < 4; f++) {
            write_file(sub + "/f" + std::to_string(f), "x");
            write_file(sub + "/inner/g" + std::to_string(f), "y");
        }
    }
    // The link resolves to s0 itself, so following it would list the same files again under longer
    // paths. The link still counts as one entry.
    symlink(".", (dir + "/s0/loop").c_str());   // never followed
    return dir;
}

} // namespace

TEST(NodeWalker, VisitsEverythingBelowOnce)
{
    std::string dir = make_tree("walk");
    for (bool withTop : {false, true}) {
        SCOPED_TRACE(withTop);
        TNodeWalker walker(dir.c_str(), withTop);
        ASSERT_EQ(walker.InitCheck(), Y_OK);
        std::set<std::string> seen;
        YEntry entry;
        status_t status;
        // insert reports false for a path already seen, which catches double visits. The last
        // status is kept to tell a normal end from an error.
        while ((status = walker.GetNextEntry(&entry)) == Y_OK)
            EXPECT_TRUE(seen.insert(entry.HostPath()).second);
        EXPECT_EQ(status, Y_ENTRY_NOT_FOUND);
        EXPECT_EQ(seen, find_all(dir, withTop));
        // Counting comes after the walk has run out and must still give the full total.
        EXPECT_EQ(walker.CountEntries(), (int32)seen.size());
        ASSERT_EQ(walker.Rewind(), Y_OK);
        entry_ref ref;
        EXPECT_EQ(walker.GetNextRef(&ref), Y_OK);
    }
    TNodeWalker missing((dir + "/nope").c_str());
    EXPECT_NE(missing.InitCheck(), Y_OK);
    entry_ref ref;
    EXPECT_NE(missing.GetNextRef(&ref), Y_OK);
}

TEST(QueryWalker, FindsMatchesOnEveryQueryVolume)
{
    std::string dir = make_tree("qwalk");
    // Two matches at different depths; the other files carry no attribute and must stay out.
    std::set<std::string> tagged = {dir + "/s1/f2", dir + "/s3/inner/g0"};
    for (const std::string& path : tagged) {
        YNode node(path.c_str());
        // 23 bytes are the 22 characters of the signature plus its NUL.
        ASSERT_EQ(node.WriteAttr("VERDAN:APP_SIG", 'MIMS', 0, "application/x-vnd.Walk", 23), 23);
    }
    TQueryWalker walker("VERDAN:APP_SIG = application/x-vnd.Walk");
    ASSERT_EQ(walker.InitCheck(), Y_OK);
    std::set<std::string> seen;
    YEntry entry;
    while (walker.GetNextEntry(&entry) == Y_OK)
        seen.insert(entry.HostPath());
    EXPECT_EQ(seen, tagged);
    // The unclosed parenthesis must fail at construction, and later reads must repeat that same
    // error.
    TQueryWalker bad("VERDAN:APP_SIG = (");
    EXPECT_EQ(bad.InitCheck(), Y_BAD_VALUE);
    entry_ref ref;
    EXPECT_EQ(bad.GetNextRef(&ref), Y_BAD_VALUE);
}

TEST(VolWalker, WalksEveryWritableVolumeWithAttributes)
{
    std::string disk = test_root() + "/walkdisk";
    mkdir(disk.c_str(), 0755);
    write_file(disk + "/on-disk", "d");
    std::string readOnly = test_root() + "/walkro";
    mkdir(readOnly.c_str(), 0755);
    write_file(readOnly + "/on-ro", "r");
    dev_t d1, d2;
    ASSERT_EQ(fs_mount_volume(disk.c_str(), "WalkDisk", Y_FS_HAS_ATTR, &d1), Y_OK);
    ASSERT_EQ(fs_mount_volume(readOnly.c_str(), "WalkRO", Y_FS_HAS_ATTR | Y_FS_IS_READONLY, &d2), Y_OK);
    std::string bootFile = boot_scratch("volwalk") + "/on-boot";
    write_file(bootFile, "b");

    // With both filters on, the boot volume and WalkDisk qualify, while WalkRO has attributes but
    // is read-only.
    TVolWalker walker(true, true);
    std::set<std::string> seen;
    YEntry entry;
    while (walker.GetNextEntry(&entry) == Y_OK)
        seen.insert(entry.HostPath());
    EXPECT_TRUE(seen.count(bootFile));
    EXPECT_TRUE(seen.count(disk + "/on-disk"));
    EXPECT_FALSE(seen.count(readOnly + "/on-ro"));
    // Without filters WalkRO joins in, so the total must be strictly larger.
    TVolWalker all(false, false);
    EXPECT_GT(all.CountEntries(), (int32)seen.size());
    fs_unmount_volume(d1);
    fs_unmount_volume(d2);
}
