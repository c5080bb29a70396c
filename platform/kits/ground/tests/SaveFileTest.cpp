// save_file_whole and remove_stale_temporaries on real files: new and
// replaced files with their modes, links, folders and names that cannot be
// saved, a full and a read-only volume (small ext2 disks), and the stale
// temporaries a save cut short leaves.

#include "ground/SaveFile.h"

#include <testing/SmallVolume.h>
#include <testing/SaveChecks.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using namespace verdan_test;

namespace {

// A new empty folder of the test's own.
std::string fresh_folder(const std::string& name)
{
    const std::string folder = scratch_path("save-" + name);
    run_command("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
    return folder;
}

std::string listing(const std::string& folder)
{
    return run_command("ls -A '" + folder + "'");
}

// Whether the volume's folder comes to hold just `names`: a FUSE volume lets
// go of a closed file a moment after the close, and until then keeps a file
// removed or replaced meanwhile under a hidden name of its own.
bool settles_to(const std::string& folder, const std::string& names)
{
    return wait_until([&] { return listing(folder) == names; }, 10000000);
}

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

}   // namespace

TEST(SaveFile, ANewFileGetsTheBytesAndTheCallersMode)
{
    const std::string folder = fresh_folder("new");
    umask(022);
    ASSERT_EQ(save_file_whole(folder + "/secret", "password\n", 0600), Y_OK);
    EXPECT_EQ(read_file(folder + "/secret"), "password\n");
    EXPECT_EQ(mode_of(folder + "/secret"), 0600u);
    ASSERT_EQ(save_file_whole(folder + "/plain", "text"), Y_OK);
    EXPECT_EQ(mode_of(folder + "/plain"), 0644u);
    ASSERT_EQ(save_file_whole(folder + "/empty", ""), Y_OK);
    EXPECT_EQ(read_file(folder + "/empty"), "");
    EXPECT_EQ(listing(folder), "empty\nplain\nsecret\n");
}

TEST(SaveFile, AReplacedFileKeepsItsModeWhateverTheCallerAsks)
{
    const std::string folder = fresh_folder("modes");
    for (mode_t mode : {0600u, 0640u, 0755u, 0444u, 0664u}) {
        SCOPED_TRACE(mode);
        const std::string path = folder + "/file";
        write_text(path, "the old text, longer than the new one\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(save_file_whole(path, "new\n", 0600), Y_OK);
        EXPECT_EQ(read_file(path), "new\n");
        EXPECT_EQ(mode_of(path), mode);
        EXPECT_EQ(listing(folder), "file\n");
        unlink(path.c_str());
    }
}

TEST(SaveFile, ALinkStaysALinkAndTheFileItNamesIsReplaced)
{
    const std::string folder = fresh_folder("links");
    run_command("mkdir -p '" + folder + "/real'");
    write_text(folder + "/real/file", "old");
    ASSERT_EQ(chmod((folder + "/real/file").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real/file", (folder + "/relative").c_str()), 0);
    ASSERT_EQ(symlink((folder + "/relative").c_str(), (folder + "/absolute").c_str()), 0);
    ASSERT_EQ(save_file_whole(folder + "/absolute", "new"), Y_OK);
    EXPECT_EQ(read_file(folder + "/real/file"), "new");
    EXPECT_EQ(mode_of(folder + "/real/file"), 0640u);
    struct stat st;
    ASSERT_EQ(lstat((folder + "/absolute").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat((folder + "/relative").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(listing(folder + "/real"), "file\n");
    // A link that names nothing yet makes the file it names.
    ASSERT_EQ(symlink("real/later", (folder + "/dangling").c_str()), 0);
    ASSERT_EQ(save_file_whole(folder + "/dangling", "made"), Y_OK);
    EXPECT_EQ(read_file(folder + "/real/later"), "made");
    // Links in a ring name no file.
    ASSERT_EQ(symlink("ring2", (folder + "/ring1").c_str()), 0);
    ASSERT_EQ(symlink("ring1", (folder + "/ring2").c_str()), 0);
    EXPECT_EQ(save_file_whole(folder + "/ring1", "x"), Y_LINK_LIMIT);
}

TEST(SaveFile, WhatCannotBeSavedFailsAndLeavesNothingBehind)
{
    const std::string folder = fresh_folder("fails");
    run_command("mkdir -p '" + folder + "/sub'");
    write_text(folder + "/sub/kept", "kept");
    struct Case {
        const char* what;
        std::string path;
        status_t status;
    } cases[] = {
        {"no such folder", folder + "/missing/file", Y_ENTRY_NOT_FOUND},
        {"a folder", folder + "/sub", Y_IS_A_DIRECTORY},
        {"a folder's name with a slash", folder + "/sub/", Y_IS_A_DIRECTORY},
        {"a name too long", folder + "/" + std::string(256, 'n'), Y_NAME_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(save_file_whole(c.path, "bytes"), c.status);
    }
    EXPECT_EQ(listing(folder), "sub\n");
    EXPECT_EQ(listing(folder + "/sub"), "kept\n");
    EXPECT_EQ(read_file(folder + "/sub/kept"), "kept");
}

// What the caller does to the written temporary before the rename: it finds
// the whole new text there, beside the old file; its failure is the save's.
TEST(SaveFile, TheCallersStepBeforeTheRenameSeesTheTemporaryAndCanStopTheSave)
{
    const std::string folder = fresh_folder("prepare");
    write_text(folder + "/file", "old");
    std::string seen, place;
    auto look = [&](const std::string& temporary) {
        seen = read_file(temporary);
        place = temporary.substr(0, temporary.rfind('/'));
        return Y_OK;
    };
    ASSERT_EQ(save_file_whole(folder + "/file", "new", 0644, look), Y_OK);
    EXPECT_EQ(seen, "new");
    EXPECT_EQ(place, folder);
    EXPECT_EQ(read_file(folder + "/file"), "new");
    auto refuse = [](const std::string&) { return status_t(Y_NOT_ALLOWED); };
    EXPECT_EQ(save_file_whole(folder + "/file", "newer", 0644, refuse), Y_NOT_ALLOWED);
    EXPECT_EQ(read_file(folder + "/file"), "new");
    EXPECT_EQ(listing(folder), "file\n");
}

// The longest name a folder takes still leaves room for the temporary's.
TEST(SaveFile, TheLongestNameAndALargeTextAreSaved)
{
    const std::string folder = fresh_folder("long");
    const std::string name(255, 'n');
    std::string text;
    while (text.size() < 8 * 1024 * 1024)
        text += "line " + std::to_string(text.size()) + "\n";
    write_text(folder + "/" + name, "old");
    ASSERT_EQ(save_file_whole(folder + "/" + name, text), Y_OK);
    EXPECT_TRUE(read_file(folder + "/" + name) == text);
    EXPECT_EQ(listing(folder), name + "\n");
}

// A full volume: the save fails with the disk's error, the old file keeps
// its bytes and no temporary stays; with room again the save goes through.
TEST(SaveFile, AFullVolumeLeavesTheOldFileWholeAndNoTemporary)
{
    std::string text;
    while (text.size() < 64 * 1024)
        text += "setting " + std::to_string(text.size()) + "\n";
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(volume.Mount("/fullsave", "/dev/disk/scsi/071", {{"settings", "old settings\n"}}));
    const std::string folder = volume.Folder();
    for (off_t room : {off_t(0), off_t(16 * 1024)}) {
        SCOPED_TRACE(room);
        ASSERT_NO_FATAL_FAILURE(volume.Fill(room));
        EXPECT_EQ(save_file_whole(folder + "/settings", text), Y_DEVICE_FULL);
        EXPECT_EQ(read_file(folder + "/settings"), "old settings\n");
        EXPECT_TRUE(settles_to(folder, "filler\nlost+found\nsettings\n")) << listing(folder);
        volume.Empty();
    }
    ASSERT_EQ(save_file_whole(folder + "/settings", text), Y_OK);
    EXPECT_TRUE(read_file(folder + "/settings") == text);
    EXPECT_TRUE(settles_to(folder, "lost+found\nsettings\n")) << listing(folder);
    volume.Unmount();
}

TEST(SaveFile, AReadOnlyVolumeLeavesTheOldFileWhole)
{
    SmallVolume volume;
    ASSERT_NO_FATAL_FAILURE(
        volume.Mount("/rosave", "/dev/disk/scsi/072", {{"settings", "old settings\n"}}, Y_MOUNT_READ_ONLY));
    const std::string folder = volume.Folder();
    EXPECT_EQ(save_file_whole(folder + "/settings", "new settings\n"), Y_READ_ONLY_DEVICE);
    EXPECT_EQ(save_file_whole(folder + "/another", "new\n"), Y_READ_ONLY_DEVICE);
    EXPECT_EQ(read_file(folder + "/settings"), "old settings\n");
    EXPECT_TRUE(settles_to(folder, "lost+found\nsettings\n")) << listing(folder);
    volume.Unmount();
}

// Only the temporaries of the naming asked for, of a process that has
// ended, written before this one started, go.
TEST(SaveFile, StaleTemporariesOfEndedProcessesAreRemoved)
{
    const std::string folder = fresh_folder("stale");
    const std::string ended = std::to_string(ended_process());
    const std::string running = std::to_string(getppid());
    const std::string self = std::to_string(getpid());
    struct Case {
        std::string name;
        bool old;
        bool removed;
    } cases[] = {
        {".save-" + ended + "-0.settings", true, true},
        {".save-" + ended + "-12", true, true},
        {".save-" + ended + "_3.x", true, true},
        {".save-" + ended + "-4.settings", false, false},     // written since this process began
        {".save-" + running + "-0.settings", true, false},    // its process runs
        {".save-" + self + "-0.settings", true, false},       // this process's own
        {".save-" + ended + "-x.settings", true, false},      // another naming
        {".save-" + ended, true, false},
        {".save--0.settings", true, false},
        {".other-" + ended + "-0", true, false},
        {"save-" + ended + "-0", true, false},
        {"settings", true, false},
    };
    for (const Case& c : cases) {
        if (c.old)
            ASSERT_NO_FATAL_FAILURE(write_stale_file(folder + "/" + c.name));
        else
            write_text(folder + "/" + c.name, "part");
    }
    // A folder of the naming is never removed.
    const std::string named = folder + "/.save-" + ended + "-9";
    run_command("mkdir -p '" + named + "'");
    EXPECT_EQ(remove_stale_temporaries(folder), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(access((folder + "/" + c.name).c_str(), F_OK) != 0, c.removed);
    }
    EXPECT_EQ(access(named.c_str(), F_OK), 0);
    // Another program's naming, by its prefix.
    EXPECT_EQ(remove_stale_temporaries(folder, ".other-"), 1);
    EXPECT_EQ(remove_stale_temporaries(folder + "/missing"), 0);
}

// A save removes what earlier saves of the same file cut short left, and
// nothing of other files.
TEST(SaveFile, ASaveRemovesTheStaleTemporariesOfItsOwnFile)
{
    const std::string folder = fresh_folder("own");
    const std::string ended = std::to_string(ended_process());
    const std::string own = folder + "/.save-" + ended + "-0.settings";
    const std::string other = folder + "/.save-" + ended + "-1.other";
    const std::string longer = folder + "/.save-" + ended + "-2.settings2";
    for (const std::string& path : {own, other, longer})
        ASSERT_NO_FATAL_FAILURE(write_stale_file(path));
    ASSERT_EQ(save_file_whole(folder + "/settings", "whole"), Y_OK);
    EXPECT_EQ(listing(folder), ".save-" + ended + "-1.other\n.save-" + ended + "-2.settings2\nsettings\n");
}
