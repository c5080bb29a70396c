// Copying folders and files: a tree with data, modes, times, attributes and
// links copied by FSCopyFolder is compared with `cp -a` of the same tree
// (and the attributes with attrtool); conflicts resolved each way; what is
// left out, stopping, errors, and the copies that are refused.

#include "FSUtils.h"

#include "Directory.h"
#include "Entry.h"
#include "Node.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using verdan_test::bin_path;
using verdan_test::root_path;

namespace {

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void SetTime(const std::string& path, time_t seconds, bool link = false)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, link ? AT_SYMLINK_NOFOLLOW : 0);
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A tree: files of several modes and times, a big file, attributes, an
// empty folder, a link inside the tree and one that points out of it.
std::string MakeTree(const std::string& base)
{
    std::string tree = base + "/tree";
    fs::create_directories(tree + "/sub/deeper");
    fs::create_directories(tree + "/empty");
    WriteFile(tree + "/a.txt", "new a", 0640);
    WriteFile(tree + "/run.sh", "#!/bin/sh\necho hi\n", 0755);
    WriteFile(tree + "/sub/b.txt", "bee");
    WriteFile(tree + "/sub/deeper/c.bin", std::string(3 * 1024 * 1024 + 17, 'c'), 0600);
    WriteFile(tree + "/zero", "");
    WriteFile(base + "/outside.txt", "outside");
    symlink("sub/b.txt", (tree + "/inner-link").c_str());
    symlink((base + "/outside.txt").c_str(), (tree + "/outer-link").c_str());
    YNode a((tree + "/a.txt").c_str());
    EXPECT_GT(a.WriteAttr("META:note", 'CSTR', 0, "hello", 6), 0);
    std::string big(100000, 'x');
    EXPECT_GT(a.WriteAttr("META:big", 'RAWT', 0, big.data(), big.size()), 0);
    YNode sub((tree + "/sub").c_str());
    EXPECT_GT(sub.WriteAttr("META:folder", 'LONG', 0, "\x01\x02\x03\x04", 4), 0);
    int i = 0;
    for (const char* path : {"/a.txt", "/run.sh", "/sub/b.txt", "/sub/deeper/c.bin", "/zero", "/sub/deeper",
             "/empty", "/sub", ""})
        SetTime(tree + path, 1000000000 + 1000 * i++);
    SetTime(tree + "/inner-link", 1200000000, true);
    return tree;
}

struct Item {
    std::string kind;
    mode_t mode;
    time_t mtime;
    std::string content;   // data or link target
};

std::map<std::string, Item> Walk(const std::string& root)
{
    std::map<std::string, Item> items;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        lstat(entry.path().c_str(), &st);
        std::string rel = entry.path().string().substr(root.size());
        Item item{S_ISDIR(st.st_mode) ? "dir" : S_ISLNK(st.st_mode) ? "link" : "file", st.st_mode & 07777,
            st.st_mtime, ""};
        if (item.kind == "file")
            item.content = ReadFile(entry.path());
        else if (item.kind == "link")
            item.content = fs::read_symlink(entry.path()).string();
        if (item.kind == "link")
            item.mode = 0;   // a link's own mode means nothing
        items[rel] = item;
    }
    return items;
}

class ScriptedLoop : public CopyLoopControl {
public:
    int32 folderAnswer = kMergeFolders;
    int32 fileAnswer = kKeepExisting;
    int32 stopAfter = -1;   // items shown
    std::string leaveOut;
    bool goOn = true;
    std::vector<std::string> shown;
    std::vector<std::string> errors;

    bool AskAfterError(const char* format, const char* name, bool mayContinue) override
    {
        char text[512];
        snprintf(text, sizeof(text), format, name);
        errors.push_back(text);
        return goOn && mayContinue;
    }
    void ShowProgress(const char* name) override { shown.push_back(name != nullptr ? name : ""); }
    bool StopRequested() override { return stopAfter >= 0 && static_cast<int32>(shown.size()) >= stopAfter; }
    int32 ResolveConflict(const YEntry*, const char*, const YDirectory*, bool sourceIsFolder,
        bool existingIsFolder) override
    {
        return sourceIsFolder && existingIsFolder ? folderAnswer : fileAnswer;
    }
    bool LeaveOut(const YEntry* entry, bool) override
    {
        char name[Y_FILE_NAME_LENGTH];
        return !leaveOut.empty() && entry->GetName(name) == Y_OK && leaveOut == name;
    }
};

status_t CopyFolder(const std::string& from, const std::string& into, CopyLoopControl* loop)
{
    YEntry source(from.c_str());
    YDirectory destination(into.c_str());
    return FSCopyFolder(&source, &destination, loop);
}

class CopyTest : public testing::Test {
protected:
    void SetUp() override
    {
        fBase = root_path() + "/copy-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(fBase);
        fTree = MakeTree(fBase);
    }
    std::string fBase;
    std::string fTree;
};

}   // namespace

TEST_F(CopyTest, FolderCopyMatchesCpArchiveAndKeepsAttributes)
{
    fs::create_directories(fBase + "/ours");
    fs::create_directories(fBase + "/cp");
    ScriptedLoop loop;
    ASSERT_EQ(CopyFolder(fTree, fBase + "/ours", &loop), Y_OK);
    ASSERT_EQ(system(("cp -a '" + fTree + "' '" + fBase + "/cp/'").c_str()), 0) << "cp (coreutils) is needed";
    auto ours = Walk(fBase + "/ours/tree");
    auto theirs = Walk(fBase + "/cp/tree");
    ASSERT_EQ(ours.size(), theirs.size());
    for (auto& [path, item] : theirs) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(ours.count(path));
        EXPECT_EQ(ours[path].kind, item.kind);
        EXPECT_EQ(ours[path].mode, item.mode);
        EXPECT_EQ(ours[path].mtime, item.mtime);
        EXPECT_EQ(ours[path].content, item.content);
    }
    // The link out of the tree is a link still: nothing outside was copied.
    EXPECT_EQ(fs::read_symlink(fBase + "/ours/tree/outer-link"), fBase + "/outside.txt");
    EXPECT_EQ(loop.errors.size(), 0u);
    // Attributes, as attrtool shows them.
    for (const char* path : {"/a.txt", "/sub", "/run.sh"}) {
        SCOPED_TRACE(path);
        std::string want = RunCommand(bin_path("attrtool") + " list '" + fTree + path + "'");
        std::string got = RunCommand(bin_path("attrtool") + " list '" + fBase + "/ours/tree" + path + "'");
        EXPECT_EQ(got, want);
    }
    EXPECT_NE(RunCommand(bin_path("attrtool") + " list '" + fBase + "/ours/tree/a.txt'").find("META:big"), std::string::npos);
    EXPECT_EQ(RunCommand(bin_path("attrtool") + " read '" + fBase + "/ours/tree/a.txt' META:note"),
        RunCommand(bin_path("attrtool") + " read '" + fTree + "/a.txt' META:note"));
}

TEST_F(CopyTest, ConflictsAreResolvedAsTheLoopControlSays)
{
    struct Case {
        const char* name;
        int32 folderAnswer;
        int32 fileAnswer;
        const char* aText;      // a.txt afterwards ("" when missing)
        bool onlyKept;          // the destination's own file is still there
        bool bAdded;            // sub/b.txt reached the destination
    };
    const Case cases[] = {
        {"merge, keep files", kMergeFolders, kKeepExisting, "old a", true, true},
        {"merge, replace files", kMergeFolders, kReplaceExisting, "new a", true, true},
        {"replace the folder", kReplaceExisting, kKeepExisting, "new a", false, true},
        {"keep the folder", kKeepExisting, kReplaceExisting, "old a", true, false},
        {"merge a file answer on files keeps", kMergeFolders, kMergeFolders, "old a", true, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dest = fBase + "/dest" + std::to_string(i++);
        fs::create_directories(dest + "/tree/sub");
        WriteFile(dest + "/tree/a.txt", "old a");
        WriteFile(dest + "/tree/only.txt", "mine");
        ScriptedLoop loop;
        loop.folderAnswer = c.folderAnswer;
        loop.fileAnswer = c.fileAnswer;
        ASSERT_EQ(CopyFolder(fTree, dest, &loop), Y_OK);
        EXPECT_EQ(ReadFile(dest + "/tree/a.txt"), c.aText);
        EXPECT_EQ(fs::exists(dest + "/tree/only.txt"), c.onlyKept);
        EXPECT_EQ(fs::exists(dest + "/tree/sub/b.txt"), c.bAdded);
        if (std::string(c.aText) == "new a") {
            YNode node((dest + "/tree/a.txt").c_str());
            char note[8] = {};
            EXPECT_EQ(node.ReadAttr("META:note", 'CSTR', 0, note, sizeof(note)), 6);
        }
    }
}

TEST_F(CopyTest, RefusedCopiesLeaveTheSourceAsItWas)
{
    auto before = Walk(fTree);
    // Into itself, or into a folder inside it.
    EXPECT_EQ(CopyFolder(fTree, fTree, nullptr), Y_NOT_ALLOWED);
    EXPECT_EQ(CopyFolder(fTree, fTree + "/sub/deeper", nullptr), Y_NOT_ALLOWED);
    // Through a link to a folder inside it.
    symlink((fTree + "/sub").c_str(), (fBase + "/to-sub").c_str());
    EXPECT_EQ(CopyFolder(fTree, fBase + "/to-sub", nullptr), Y_NOT_ALLOWED);
    fs::remove(fBase + "/to-sub");
    // A file onto itself, even when told to replace.
    ScriptedLoop loop;
    loop.fileAnswer = kReplaceExisting;
    YEntry file((fTree + "/a.txt").c_str());
    YDirectory folder(fTree.c_str());
    struct stat st;
    lstat((fTree + "/a.txt").c_str(), &st);
    EXPECT_EQ(FSCopyFile(&file, &st, &folder, &loop), Y_NOT_ALLOWED);
    EXPECT_EQ(ReadFile(fTree + "/a.txt"), "new a");
    EXPECT_EQ(Walk(fTree).size(), before.size());
    // A folder given to FSCopyFile, a file to FSCopyFolder.
    YEntry sub((fTree + "/sub").c_str());
    EXPECT_EQ(FSCopyFile(&sub, nullptr, &folder, nullptr), Y_IS_A_DIRECTORY);
    fs::create_directories(fBase + "/d");
    EXPECT_EQ(CopyFolder(fTree + "/a.txt", fBase + "/d", nullptr), Y_NOT_A_DIRECTORY);
}

TEST_F(CopyTest, LeaveOutStopAndErrors)
{
    // Left out: a folder with all in it.
    fs::create_directories(fBase + "/left");
    ScriptedLoop leave;
    leave.leaveOut = "sub";
    ASSERT_EQ(CopyFolder(fTree, fBase + "/left", &leave), Y_OK);
    EXPECT_TRUE(fs::exists(fBase + "/left/tree/a.txt"));
    EXPECT_FALSE(fs::exists(fBase + "/left/tree/sub"));

    // Stopped after three items.
    fs::create_directories(fBase + "/stopped");
    ScriptedLoop stop;
    stop.stopAfter = 3;
    EXPECT_EQ(CopyFolder(fTree, fBase + "/stopped", &stop), Y_CANCELED);
    EXPECT_EQ(stop.shown.size(), 3u);

    // Something that is no file: asked about; going on copies the rest.
    ASSERT_EQ(mkfifo((fTree + "/pipe").c_str(), 0644), 0);
    for (bool goOn : {true, false}) {
        SCOPED_TRACE(goOn);
        std::string dest = fBase + (goOn ? "/went-on" : "/gave-up");
        fs::create_directories(dest);
        ScriptedLoop ask;
        ask.goOn = goOn;
        EXPECT_EQ(CopyFolder(fTree, dest, &ask), goOn ? Y_OK : Y_NOT_ALLOWED);
        ASSERT_EQ(ask.errors.size(), 1u);
        EXPECT_EQ(ask.errors[0], "\"pipe\" is no file, folder or link.");
        EXPECT_FALSE(fs::exists(dest + "/tree/pipe"));
    }
}

TEST_F(CopyTest, SingleFilesAndLinks)
{
    fs::create_directories(fBase + "/files");
    YDirectory folder((fBase + "/files").c_str());
    for (const char* name : {"a.txt", "outer-link", "zero"}) {
        SCOPED_TRACE(name);
        std::string path = fTree + "/" + name;
        YEntry entry(path.c_str());
        EXPECT_EQ(FSCopyFile(&entry, nullptr, &folder, nullptr), Y_OK);
    }
    EXPECT_EQ(ReadFile(fBase + "/files/a.txt"), "new a");
    EXPECT_TRUE(fs::is_symlink(fBase + "/files/outer-link"));
    EXPECT_EQ(fs::file_size(fBase + "/files/zero"), 0u);
    struct stat st;
    lstat((fBase + "/files/a.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1000000000);
}

TEST_F(CopyTest, ReplacingTheFolderThatHoldsTheSourceIsRefused)
{
    // A folder named as the one that holds it, copied up beside it; a file
    // of that name too. Replacing the holder would remove the source.
    fs::create_directories(fBase + "/up/tree/tree/inner");
    WriteFile(fBase + "/up/tree/tree/inner/keep.txt", "keep");
    WriteFile(fBase + "/up/tree/other.txt", "other");
    fs::create_directories(fBase + "/up2/note");
    WriteFile(fBase + "/up2/note/note", "a file named as its folder");
    struct Case {
        const char* name;
        std::string source;
        std::string into;
        bool folder;
    };
    const Case cases[] = {
        {"a folder", fBase + "/up/tree/tree", fBase + "/up", true},
        {"a file", fBase + "/up2/note/note", fBase + "/up2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto before = Walk(c.into);
        for (bool goOn : {false, true}) {
            ScriptedLoop loop;
            loop.folderAnswer = kReplaceExisting;
            loop.fileAnswer = kReplaceExisting;
            loop.goOn = goOn;
            YEntry source(c.source.c_str());
            YDirectory destination(c.into.c_str());
            status_t status = c.folder ? FSCopyFolder(&source, &destination, &loop)
                                       : FSCopyFile(&source, nullptr, &destination, &loop);
            // Said, and nothing lost: going on leaves that item out.
            EXPECT_EQ(status, goOn ? Y_OK : Y_NOT_ALLOWED);
            ASSERT_EQ(loop.errors.size(), 1u);
            EXPECT_NE(loop.errors[0].find("cannot replace"), std::string::npos);
            auto after = Walk(c.into);
            EXPECT_EQ(after.size(), before.size());
            for (auto& [path, item] : before) {
                SCOPED_TRACE(path);
                ASSERT_TRUE(after.count(path));
                EXPECT_EQ(after[path].content, item.content);
            }
        }
    }
}

// A stop asked for once the folder's files are queued ends the copy before
// the folder is finished; every file that reached the destination is whole.
TEST_F(CopyTest, AStopAskedWhileTheFilesAreCopiedEndsTheCopy)
{
    constexpr int kFiles = 60;
    std::string flat = fBase + "/flat";
    fs::create_directories(flat);
    for (int i = 0; i < kFiles; i++)
        WriteFile(flat + "/f" + std::to_string(i), std::string(200000 + i, static_cast<char>('a' + i % 26)));
    class StopAfterTheWalk : public ScriptedLoop {
    public:
        int32 asked = 0;
        bool StopRequested() override { return ++asked > kFiles + 1; }   // the folder and each file asked once
    } loop;
    fs::create_directories(fBase + "/stopped");
    EXPECT_EQ(CopyFolder(flat, fBase + "/stopped", &loop), Y_CANCELED);
    EXPECT_EQ(loop.shown.size(), static_cast<size_t>(kFiles + 1));
    for (auto& entry : fs::directory_iterator(fBase + "/stopped/flat")) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(ReadFile(entry.path()), ReadFile(flat + "/" + entry.path().filename().string()));
    }
}

// The exported mailbox icons: 16 x 16 of the system palette, transparent
// around the box, and the two differ only where the flag is.
#include "MailboxIcons.h"
#include "Bitmap.h"

TEST(MailboxIconTest, IconsAreMiniIconsOfTheSystemPalette)
{
    EXPECT_EQ(sizeof(kMailboxMiniIcon), 256u);
    EXPECT_EQ(sizeof(kMailboxFullMiniIcon), 256u);
    EXPECT_EQ(kMailboxMiniIcon[0], 255);                 // transparent corner
    EXPECT_EQ(kMailboxMiniIcon[5 * 16 + 1], 0);           // the box's outline
    int differing = 0;
    for (int i = 0; i < 256; i++)
        differing += kMailboxMiniIcon[i] != kMailboxFullMiniIcon[i];
    EXPECT_GT(differing, 0);
    EXPECT_EQ(memcmp(kMailboxMiniIcon, kMailboxFullMiniIcon, 12), 0);   // the rows' left parts match
    // They go into an 8-bit bitmap as they stand.
    YBitmap bitmap(YRect(0, 0, 15, 15), Y_CMAP8);
    bitmap.SetBits(kMailboxFullMiniIcon, 256, 0, Y_CMAP8);
    EXPECT_EQ(bitmap.RowAt(1)[14], 42);   // the red flag
}
