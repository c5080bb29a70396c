/*
 * Runs the access path functions against folders, files and links that the tests create under a
 * test root. Home maps a path into that root, Touch makes files there, and Record builds heap
 * records that go into the lists and are released through EmptyAccessPathList. Collect and Names
 * are handed in as callbacks and keep what they were told for the checks. Tests that build folders
 * use names of their own, such as p1 or it6, so one test's files don't turn up in another's
 * search.
 */
#include "AccessPaths.h"
#include "ErrorReporter.h"
#include "PrefsRecords.h"

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "Path.h"
#include "YMessage.h"

#include <testing/TestRoot.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies each text, so nothing depends on how long the caller's pointer lasts. Reports pile up
// over calls: a test that resolves twice sees both sets.
struct Collect : ErrorReporter {
    void ReportError(const char* text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// For std::filesystem and for objects opened directly. Access path records hold the plain
// "/boot/home/..." form instead.
std::string Home(const std::string& rest)
{
    return verdan_test::system_path("/boot/home/" + rest);
}

void Touch(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

// The record starts as all zeros and strncpy leaves the last byte alone, so a path that is too
// long is cut but still terminated.
AccessPathData* Record(int32 kind, bool recursive, const char* path)
{
    AccessPathData* record = new AccessPathData{};
    record->kind = kind;
    record->recursive = recursive;
    std::strncpy(record->path, path, sizeof record->path - 1);
    return record;
}

// A ref that can't be turned into a path gives null, and a std::string must not be built from
// null.
std::string PathOf(const entry_ref& ref)
{
    YPath path(&ref);
    return path.Path() == nullptr ? "" : path.Path();
}

}  // namespace

// The same name exists in both folders, so the result shows which one was searched. The second
// name exists only in the parenthesised folder and therefore must not be found.
TEST(AccessPaths, RecursiveSearchSkipsParenthesisedFolders)
{
    Touch(Home("p1/src/(Old Headers)/wanted.h"));
    Touch(Home("p1/src/new/wanted.h"));
    Touch(Home("p1/src/(Old Headers)/only_old.h"));
    YDirectory folder(Home("p1/src").c_str());
    YEntry entry;
    ASSERT_TRUE(FindInFolderTree("wanted.h", &folder, &entry));
    YPath path;
    entry.GetPath(&path);
    EXPECT_EQ(std::string(path.Path()), Home("p1/src/new/wanted.h"));
    EXPECT_FALSE(FindInFolderTree("only_old.h", &folder, &entry));
}

TEST(AccessPaths, LinkLoopsEndTheSearchAndLinksToFilesAreFound)
{
    fs::create_directories(Home("p2/a"));
    fs::create_directories(Home("p2/b"));
    // Two kinds of loop: folders a and b lead into each other, while loop1 and loop2 are links
    // that never reach a file or folder.
    fs::create_symlink(Home("p2/b"), Home("p2/a/to_b"));
    fs::create_symlink(Home("p2/a"), Home("p2/b/to_a"));
    fs::create_symlink("loop2", Home("p2/loop1"));
    fs::create_symlink("loop1", Home("p2/loop2"));
    Touch(Home("elsewhere/real.h"));
    fs::create_symlink(Home("elsewhere/real.h"), Home("p2/b/real.h"));
    YDirectory folder(Home("p2").c_str());
    YEntry entry;
    // A name that doesn't exist forces a search of the whole tree, which ends only if the loops
    // are cut.
    EXPECT_FALSE(FindInFolderTree("missing.h", &folder, &entry));
    ASSERT_TRUE(FindInFolderTree("real.h", &folder, &entry));
    // The match in the tree is a link, so this holds only if the entry handed back is the file it
    // points to.
    EXPECT_TRUE(entry.IsFile());
}

TEST(AccessPaths, ResolutionReportsMissingFoldersAndSkipsAMissingProject)
{
    fs::create_directories(Home("p3/include"));
    Touch(Home("p3/include/thing.h"));
    AccessPathList records;
    records.AddItem(Record(kProjectFolderPath, false, "{project}"));
    records.AddItem(Record(kAbsolutePath, false, "/boot/home/nowhere"));
    records.AddItem(Record(kAbsolutePath, true, "/boot/home/p3"));
    Collect errors;
    DirectoryList resolved;
    // Without a project folder the first record is dropped silently, the second is reported and
    // the third resolves: one error and one folder from three records.
    ResolveAccessPaths(records, &resolved, nullptr, &errors);
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(errors.texts[0], "Couldn't find an access path.\n/boot/home/nowhere");
    ASSERT_EQ(resolved.CountItems(), 1);
    entry_ref ref;
    ASSERT_TRUE(FindInAccessPaths("thing.h", resolved, &ref));
    EXPECT_EQ(PathOf(ref), Home("p3/include/thing.h"));

    // Relative to the project: found through the project folder.
    YDirectory project(Home("p3").c_str());
    AccessPathList relative;
    relative.AddItem(Record(kProjectRelativePath, false, "include"));
    relative.AddItem(Record(kProjectRelativePath, false, "gone"));
    DirectoryList resolvedRelative;
    ResolveAccessPaths(relative, &resolvedRelative, &project, &errors);
    // The collector still holds the report from the first call, so the new one is at index 1.
    ASSERT_EQ(errors.texts.size(), 2u);
    EXPECT_EQ(errors.texts[1], "Couldn't find an access path.\n{project}gone");
    ASSERT_TRUE(FindInAccessPaths("thing.h", resolvedRelative, &ref));
    EmptyAccessPathDirectories(&resolved, nullptr);
    EmptyAccessPathDirectories(&resolvedRelative, &project);
    EmptyAccessPathList(&records);
    EmptyAccessPathList(&relative);
}

// Going from proj/src to lib climbs out of src and proj, hence two "..", and then enters lib. A
// trailing slash makes no difference, and paths with no common first folder give false.
TEST(AccessPaths, RelativePathsBetweenFolders)
{
    std::string text;
    EXPECT_TRUE(GetRelativePath("/boot/home/proj/src", "/boot/home/lib", &text));
    EXPECT_EQ(text, "../../lib");
    EXPECT_TRUE(GetRelativePath("/boot/home/proj", "/boot/home/proj/src/x", &text));
    EXPECT_EQ(text, "src/x");
    EXPECT_TRUE(GetRelativePath("/boot/home", "/boot/home/", &text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(GetRelativePath("/boot/home", "/other/place", &text));
    EXPECT_EQ(text, "");
    fs::create_directories(Home("p4/src"));
    fs::create_directories(Home("lib4"));
    YDirectory from(Home("p4/src").c_str());
    YDirectory to(Home("lib4").c_str());
    EXPECT_TRUE(GetRelativePath(&from, &to, &text));
    EXPECT_EQ(text, "../../lib4");
    // The way back: applying the relative path to its starting folder must reach the target. Node
    // refs are compared because they identify the folder however its path is spelled. The returned
    // object belongs to the caller, which deletes it.
    YDirectory* back = DirectoryForRelativePath(text.c_str(), &from);
    ASSERT_NE(back, nullptr);
    node_ref a, b;
    back->GetNodeRef(&a);
    to.GetNodeRef(&b);
    EXPECT_EQ(a, b);
    delete back;
}

TEST(AccessPaths, PackedRecordsTravelInOneFieldAndCountsAreBounded)
{
    AccessPathList system, project;
    system.AddItem(Record(kAbsolutePath, true, "/boot/develop/headers/yeb"));
    project.AddItem(Record(kProjectFolderPath, false, "{project}"));
    project.AddItem(Record(kProjectRelativePath, true, "src"));
    YMessage message;
    AddAccessPathsData(&message, system, project);
    const void* data;
    ssize_t size;
    ASSERT_EQ(message.FindData("AccessPathsData", kPrefsType, &data, &size), Y_OK);
    // One system record and two project records share the field, system first. The field carries
    // no boundary between the lists, so the reader has to be given the counts.
    EXPECT_EQ(size, 3 * 264);
    AccessPathList first, second;
    GetAccessPathsData(message, &first, &second, 1, 2);
    ASSERT_EQ(first.CountItems(), 1);
    ASSERT_EQ(second.CountItems(), 2);
    EXPECT_STREQ(second.ItemAt(1)->path, "src");
    // Counts larger than the records present read only what is there.
    GetAccessPathsData(message, &first, &second, 2, 100000);
    // Of the three records the first list takes two, including the one packed as the project's
    // first, and one is left for the second list despite the count of 100000.
    EXPECT_EQ(first.CountItems(), 2);
    EXPECT_EQ(second.CountItems(), 1);
    AccessPathData record = *second.ItemAt(0);
    record.SwapHostToBig();
    uint8 bytes[264];
    std::memcpy(bytes, &record, 264);
    EXPECT_EQ(bytes[3], kProjectRelativePath);   // only the kind is swapped
    // The kind takes four bytes, with its low byte last after the swap; the recursive flag follows
    // at 4 and the path at 5.
    EXPECT_EQ(bytes[4], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 5), "src");
    for (auto* list : {&system, &project, &first, &second})
        EmptyAccessPathList(list);
}

TEST(AccessPaths, UpgradedSystemListHoldsEveryBuiltInRowOnce)
{
    AccessPathList list;
    list.AddItem(Record(kAbsolutePath, true, "/boot/develop/headers/yeb"));
    list.AddItem(Record(kIDERelativePath, false, "old"));
    list.AddItem(Record(kAbsolutePath, false, "/boot/home/mine"));
    AccessPathsPrefs prefs;
    DefaultAccessPathsPrefs(&prefs);
    // An older version number, so that the upgrade has work to do.
    prefs.version = 4;
    AddDefaultSystemPaths(&prefs, &list);
    EXPECT_EQ(prefs.version, 6);
    // Of the three starting records at most two may stay, since the IDE-relative one has to go;
    // six therefore means at least four were added. systemCount must agree with the list.
    EXPECT_EQ(list.CountItems(), 6);
    EXPECT_EQ(prefs.systemCount, 6);
    for (int32 i = 0; i < list.CountItems(); i++)
        EXPECT_NE(list.ItemAt(i)->kind, kIDERelativePath);
    EmptyAccessPathList(&list);
}

TEST(AccessPaths, TemporaryFilesFromTwoThreadsGetDifferentNumbers)
{
    ASSERT_EQ(LocateIDEFolders(Home("").c_str()), Y_OK);
    std::vector<int32> a, b;
    // Each thread writes to its own vector, so the only thing they contend for is the numbering.
    auto take = [](std::vector<int32>* out) {
        for (int i = 0; i < 50; i++) {
            YEntry entry;
            out->push_back(MakeTempFileEntry(&entry, nullptr, true));
            EXPECT_TRUE(entry.Exists());
        }
    };
    std::thread one(take, &a), two(take, &b);
    one.join();
    two.join();
    std::set<int32> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    // A number handed out twice would make the set smaller than 2 * 50.
    EXPECT_EQ(all.size(), 100u);
    // A name already taken is passed over.
    YEntry probe;
    // The test puts a file at this name itself, so the following call finds it taken and has to
    // return a higher number.
    const int32 next = MakeTempFileEntry(&probe, nullptr, false);
    YPath path;
    probe.GetPath(&path);
    Touch(path.Path());
    YEntry created;
    EXPECT_GT(MakeTempFileEntry(&created, nullptr, true), next);
}

TEST(AccessPaths, CopiesCarryDataAttributesAndLinks)
{
    Touch(Home("src5/a.txt"));
    Touch(Home("src5/sub/b.txt"));
    fs::create_symlink("a.txt", Home("src5/link"));
    {
        YNode node(Home("src5/a.txt").c_str());
        // The temporary string lives until the call ends, so its data stays valid for the write.
        // The inner scope closes the node before the copy starts.
        node.WriteAttr("big", 'RAWT', 0, std::string(5000, 'q').data(), 5000);
    }
    fs::create_directories(Home("dst5"));
    YDirectory from(Home("src5").c_str()), to(Home("dst5").c_str());
    EXPECT_EQ(CopyFolderContents(&from, &to), Y_OK);
    EXPECT_EQ(verdan_test::read_file(Home("dst5/sub/b.txt")), "x");
    // The link arrives as a link with its relative target unchanged, not as a copy of the file it
    // points to.
    EXPECT_EQ(fs::read_symlink(Home("dst5/link")).string(), "a.txt");
    YNode copy(Home("dst5/a.txt").c_str());
    attr_info info;
    ASSERT_EQ(copy.GetAttrInfo("big", &info), Y_OK);
    EXPECT_EQ(info.size, 5000);
    // A smaller attribute replaces a larger one whole.
    {
        YNode node(Home("src5/a.txt").c_str());
        node.RemoveAttr("big");
        node.WriteAttr("big", 'RAWT', 0, "tiny", 4);
    }
    YNode source(Home("src5/a.txt").c_str());
    EXPECT_EQ(CopyAttributes(&source, &copy), Y_OK);
    ASSERT_EQ(copy.GetAttrInfo("big", &info), Y_OK);
    // Writing 4 bytes over the start of the old attribute could leave its size at 5000; 4 shows
    // that nothing of the old value remains.
    EXPECT_EQ(info.size, 4);
}

namespace {

// Notes the entry before deciding whether to go on, so with stopAfter at 1 exactly one is seen.
// Returning false ends the iteration; a trailing slash marks folders.
struct Names : VDirIteratorFunc {
    bool Iterate(const YEntry& entry, int32 kind, YDirectory*) override
    {
        seen.push_back(std::string(entry.Name()) + (kind == kIterateFolders ? "/" : ""));
        return int32(seen.size()) < stopAfter;
    }
    std::vector<std::string> seen;
    int32 stopAfter = 1000;
};

}  // namespace

TEST(AccessPaths, IterationPassesKindsAndStopsWhenAsked)
{
    Touch(Home("it6/f1"));
    Touch(Home("it6/f2"));
    fs::create_directories(Home("it6/d1"));
    YDirectory folder(Home("it6").c_str());
    Names files;
    EXPECT_EQ(IterateFolder(&folder, &files, kIterateFiles, false), Y_OK);
    // Only counts are checked, since a directory's order isn't fixed: two files, then three
    // entries with the folder d1 included.
    EXPECT_EQ(files.seen.size(), 2u);
    Names all;
    IterateFolder(&folder, &all, kIterateFiles | kIterateFolders, false);
    EXPECT_EQ(all.seen.size(), 3u);
    Names one;
    one.stopAfter = 1;
    IterateFolder(&folder, &one, kIterateFiles | kIterateFolders, false);
    EXPECT_EQ(one.seen.size(), 1u);
}

TEST(AccessPaths, LockStateFollowsTheWriteBits)
{
    Touch(Home("lock7"));
    YNode node(Home("lock7").c_str());
    EXPECT_EQ(GetFileLockState(&node), 0);
    // Replaces the whole mode with owner read. The node was opened before this, so the second
    // check needs the state read afresh.
    fs::permissions(Home("lock7"), fs::perms::owner_read);
    EXPECT_EQ(GetFileLockState(&node), 1);
}
