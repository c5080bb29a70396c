// entry_ref and its flattened form, YEntry, YPath, YDirectory, YFile, YSymLink.

#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "Node.h"
#include "Path.h"
#include "SymLink.h"
#include "StorageTestUtil.h"

#include <gtest/gtest.h>
#include <ground/SystemRoot.h>

#include <cstring>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace storage_test;

namespace {

// The buffer gets the length that flattened_ref_size reports and flatten_ref is given all of it,
// so callers can take buf.size() as the exact flattened length. The status is checked with EXPECT
// because ASSERT returns without a value and cannot stand in a function that returns one.
std::vector<uint8> flatten(const entry_ref& ref)
{
    std::vector<uint8> buf(flattened_ref_size(ref));
    EXPECT_EQ(flatten_ref(ref, buf.data(), buf.size()), Y_OK);
    return buf;
}

} // namespace

TEST(EntryRef, FlattenedLayoutIsDeviceDirectoryName)
{
    // No byte value occurs twice within the two numbers, so a wrong byte order or two swapped
    // fields cannot match by chance.
    entry_ref ref(0x01020304, 0x1122334455667788LL, "notes.txt");
    std::vector<uint8> buf = flatten(ref);
    // 12 bytes of numbers (4 for the device, 8 for the directory), 9 for the letters of
    // "notes.txt" and 1 for the closing NUL make 22.
    ASSERT_EQ(buf.size(), 12u + 9u + 1u);
    // Both numbers are stored lowest byte first: 0x01020304 becomes 04 03 02 01, and the directory
    // follows directly, without padding to an 8-byte boundary.
    const uint8 expected[12] = {0x04, 0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(memcmp(buf.data(), expected, 12), 0);
    EXPECT_STREQ((const char*)buf.data() + 12, "notes.txt");
}

TEST(EntryRef, RoundTripsManyNames)
{
    // 255 bytes is the longest name taken; the malformed cases for unflatten_ref show that 256 is
    // refused.
    const std::string longName(255, 'n');
    // The accented name is UTF-8, so its length in bytes (5) differs from its length in letters
    // (4). A single dot is a valid name here, while unflatten_ref refuses two dots.
    const char* names[] = {"a", "notes.txt", "with space", "caf\xc3\xa9", ".", longName.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        entry_ref ref(7, 123456789, name);
        std::vector<uint8> buf = flatten(ref);
        entry_ref back;
        ASSERT_EQ(unflatten_ref(&back, buf.data(), buf.size()), Y_OK);
        EXPECT_EQ(back, ref);
        // The fields are compared one by one as well, so that a failure tells which of them was
        // lost, and an operator== that skipped one would not hide it.
        EXPECT_EQ(back.device, ref.device);
        EXPECT_EQ(back.directory, ref.directory);
    }
}

// A ref holds the folder's number and the leaf name, not a path. The ref is taken before the
// folder is renamed and used unchanged afterwards, so it resolves only if the folder is looked up
// by number in its current place.
TEST(EntryRef, ResolvesAfterParentRenameThroughTheKit)
{
    std::string dir = boot_scratch("refs");
    mkdir((dir + "/folder").c_str(), 0755);
    write_file(dir + "/folder/file.txt", "hello");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((dir + "/folder/file.txt").c_str(), &ref), Y_OK);
    EXPECT_STREQ(ref.name, "file.txt");

    YEntry folder((dir + "/folder").c_str());
    ASSERT_EQ(folder.Rename("renamed"), Y_OK);

    YEntry entry(&ref);
    ASSERT_EQ(entry.InitCheck(), Y_OK);
    EXPECT_TRUE(entry.Exists());
    YPath path;
    // The path is built from where the folder is now: the ref was made under "folder", and the
    // answer must read "renamed".
    ASSERT_EQ(entry.GetPath(&path), Y_OK);
    EXPECT_STREQ(path.Path(), (dir + "/renamed/file.txt").c_str());
}

// Here the folder changes both its name and its depth, from a/b to moved, by a plain rename call.
// The ref is then resolved in a forked child, which sends the path back through a pipe for the
// parent to compare.
TEST(EntryRef, ResolvesAfterOutsideRenameAndInAnotherProcess)
{
    std::string dir = boot_scratch("refs-outside");
    mkdir((dir + "/a").c_str(), 0755);
    mkdir((dir + "/a/b").c_str(), 0755);
    write_file(dir + "/a/b/leaf", "x");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((dir + "/a/b/leaf").c_str(), &ref), Y_OK);
    // Moved by a program that does not use the kit.
    ASSERT_EQ(rename((dir + "/a/b").c_str(), (dir + "/moved").c_str()), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        YEntry entry(&ref);
        // A failed lookup sends the word "error", which equals no expected path, so the parent
        // reports a readable mismatch instead of an empty answer.
        std::string answer = entry.InitCheck() == Y_OK ? entry.HostPath() : "error";
        (void)!write(fds[1], answer.data(), answer.size());
        // _exit skips the exit handlers and static destructors the child has inherited, so cleanup
        // that belongs to the parent does not run a second time while the parent still needs its
        // files.
        _exit(0);
    }
    // The parent has to close its own copy of the write end. Otherwise a child that died without
    // writing would leave the read below waiting for ever, since the pipe would still have a
    // writer.
    close(fds[1]);
    char buf[4096];
    // The child sends its answer in one short write, so one read takes it whole. A result of 0
    // means the child ended without an answer.
    ssize_t n = read(fds[0], buf, sizeof(buf));
    close(fds[0]);
    int wstatus;
    // The child is waited for before the assertions, since a failing ASSERT leaves the test at
    // once and would leave the child unreaped.
    waitpid(child, &wstatus, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, (size_t)n), dir + "/moved/leaf");
}

TEST(EntryRef, MissingFolderIsAnError)
{
    entry_ref ref;
    // The folder itself is missing here, not just the leaf. A missing leaf in an existing folder
    // is no error, as the flattening test for YPath relies on.
    EXPECT_NE(get_ref_for_path((test_root() + "/boot/no/such/folder/x").c_str(), &ref), Y_OK);
    EXPECT_EQ(get_ref_for_path(nullptr, &ref), Y_BAD_VALUE);
    EXPECT_EQ(get_ref_for_path("", &ref), Y_BAD_VALUE);
    // A ref can be built from any numbers without a check; the error appears when an entry is made
    // from it and the directory number leads nowhere.
    entry_ref bogus(1, 987654321, "x");
    YEntry entry(&bogus);
    EXPECT_NE(entry.InitCheck(), Y_OK);
}

TEST(Entry, SystemPathsLandInTheRoot)
{
    // A path that starts with /boot is placed below the test root. InitCheck succeeds although
    // nothing has that name, so it tells only that the entry is usable; Exists tells whether there
    // is something behind it.
    YEntry entry("/boot/system-path-check");
    ASSERT_EQ(entry.InitCheck(), Y_OK);
    EXPECT_EQ(entry.HostPath(), test_root() + "/boot/system-path-check");
    EXPECT_FALSE(entry.Exists());
}

TEST(Entry, RenameMoveRemove)
{
    std::string dir = boot_scratch("entry");
    write_file(dir + "/one", "1");
    write_file(dir + "/two", "2");
    mkdir((dir + "/sub").c_str(), 0755);

    YEntry one((dir + "/one").c_str());
    ASSERT_TRUE(one.Exists());
    EXPECT_STREQ(one.Name(), "one");
    // The refused rename must leave the entry still standing for "one", because the rename to
    // "uno" below starts from the same object.
    EXPECT_EQ(one.Rename("two"), Y_FILE_EXISTS);   // no clobber
    EXPECT_EQ(read_file(dir + "/two"), "2");
    ASSERT_EQ(one.Rename("uno"), Y_OK);
    // A successful rename changes the entry object too, so it can be used on without setting it
    // again.
    EXPECT_STREQ(one.Name(), "uno");
    EXPECT_EQ(read_file(dir + "/uno"), "1");

    YDirectory sub((dir + "/sub").c_str());
    ASSERT_EQ(sub.InitCheck(), Y_OK);
    // With no new name given, the entry keeps its leaf name: it goes from uno in the scratch
    // folder to sub/uno.
    ASSERT_EQ(one.MoveTo(&sub), Y_OK);
    EXPECT_EQ(read_file(dir + "/sub/uno"), "1");
    YEntry parent;
    ASSERT_EQ(one.GetParent(&parent), Y_OK);
    EXPECT_EQ(parent.HostPath(), dir + "/sub");
    YDirectory parentFolder;
    ASSERT_EQ(one.GetParent(&parentFolder), Y_OK);
    EXPECT_EQ(parentFolder.HostPath(), dir + "/sub");
    YEntry unset;
    // An entry that was never set answers Y_NO_INIT, while a set entry with a null target answers
    // Y_BAD_VALUE. The cast below is needed to choose between the two GetParent overloads, as a
    // bare nullptr fits both.
    EXPECT_EQ(unset.GetParent(&parentFolder), Y_NO_INIT);
    EXPECT_EQ(one.GetParent((YDirectory*)nullptr), Y_BAD_VALUE);

    YEntry two((dir + "/two").c_str());
    // The file with "1" at sub/uno is replaced by the one with "2", so sub still holds a single
    // file. The removal of the folder further down depends on that.
    ASSERT_EQ(two.MoveTo(&sub, "uno", true), Y_OK);   // clobber
    EXPECT_EQ(read_file(dir + "/sub/uno"), "2");

    // The entry has followed its file to sub/uno, so this removes the last file in sub. Without it
    // the folder would not be empty when its own entry is removed.
    ASSERT_EQ(two.Remove(), Y_OK);
    EXPECT_FALSE(two.Exists());
    YEntry subEntry((dir + "/sub").c_str());
    EXPECT_EQ(subEntry.Remove(), Y_OK);   // now empty
    EXPECT_FALSE(subEntry.Exists());
}

TEST(Entry, TraverseFollowsLinks)
{
    std::string dir = boot_scratch("traverse");
    write_file(dir + "/target", "t");
    // The link text is relative, so it has to be resolved from the folder holding the link, not
    // from the current directory of the process.
    ASSERT_EQ(symlink("target", (dir + "/link").c_str()), 0);
    YEntry plain((dir + "/link").c_str());
    EXPECT_TRUE(plain.IsSymLink());
    // With true as the second argument the entry stands for what the link points to, so even its
    // name is "target" and no longer "link".
    YEntry followed((dir + "/link").c_str(), true);
    EXPECT_TRUE(followed.IsFile());
    EXPECT_STREQ(followed.Name(), "target");
    // This link points to itself, so following it never reaches a file. The lookup must give up
    // with Y_LINK_LIMIT rather than go round for ever.
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
    YEntry loop((dir + "/loop").c_str(), true);
    EXPECT_EQ(loop.InitCheck(), Y_LINK_LIMIT);
}

TEST(Path, NormalisesAndSplits)
{
    // The single dot and the doubled slash drop out, and "c/.." cancels itself, which leaves
    // /boot/a/b/d. The test creates none of these folders, so the expected results rest on the
    // text of the path.
    YPath path("/boot/a/./b//c/../d");
    ASSERT_EQ(path.InitCheck(), Y_OK);
    EXPECT_EQ(std::string(path.Path()), test_root() + "/boot/a/b/d");
    EXPECT_STREQ(path.Leaf(), "d");
    YPath parent;
    ASSERT_EQ(path.GetParent(&parent), Y_OK);
    EXPECT_EQ(std::string(parent.Path()), test_root() + "/boot/a/b");
    // Append takes several components at once, but an absolute path is refused, as it cannot lie
    // below the path it is added to.
    ASSERT_EQ(parent.Append("e/f"), Y_OK);
    EXPECT_EQ(std::string(parent.Path()), test_root() + "/boot/a/b/e/f");
    EXPECT_EQ(parent.Append("/abs"), Y_BAD_VALUE);
    YPath empty("");
    EXPECT_EQ(empty.InitCheck(), Y_BAD_VALUE);
}

TEST(Path, FlattensAsRef)
{
    std::string dir = boot_scratch("pathflat");
    // Nothing named x is created: a ref needs only the existing folder and a leaf name, so the
    // path can be flattened before there is a file.
    YPath path((dir + "/x").c_str());
    std::vector<uint8> buf((size_t)path.FlattenedSize());
    ASSERT_EQ(path.Flatten(buf.data(), (ssize_t)buf.size()), Y_OK);
    YPath back;
    ASSERT_EQ(back.Unflatten('RREF', buf.data(), (ssize_t)buf.size()), Y_OK);
    EXPECT_EQ(back, path);
    // Five bytes cannot hold even the 12 bytes of numbers in front of the name, so the size given
    // must be checked before anything is read.
    EXPECT_NE(back.Unflatten('RREF', buf.data(), 5), Y_OK);
}

TEST(Directory, ListsCountsAndCreates)
{
    std::string dir = boot_scratch("dir");
    YDirectory d(dir.c_str());
    ASSERT_EQ(d.InitCheck(), Y_OK);
    EXPECT_EQ(d.CountEntries(), 0);

    YFile file;
    // The last argument asks for failure if the name is taken. The second call with the same name
    // shows it, and also that a null file is accepted when the caller wants only the creation.
    ASSERT_EQ(d.CreateFile("f1", &file, true), Y_OK);
    EXPECT_TRUE(file.IsWritable());
    EXPECT_EQ(d.CreateFile("f1", nullptr, true), Y_FILE_EXISTS);
    ASSERT_EQ(d.CreateFile("f2", nullptr), Y_OK);
    YDirectory sub;
    ASSERT_EQ(d.CreateDirectory("sub", &sub), Y_OK);
    EXPECT_EQ(d.CreateDirectory("sub", nullptr), Y_FILE_EXISTS);
    YSymLink link;
    ASSERT_EQ(d.CreateSymLink("ln", "f1", &link), Y_OK);
    // f1, f2, sub and ln make 4; the dot entries are not counted. The same object counted 0 before
    // they were made, so the count is not kept from when the folder was opened.
    EXPECT_EQ(d.CountEntries(), 4);
    EXPECT_TRUE(d.Contains("f1", Y_FILE_NODE));
    EXPECT_FALSE(d.Contains("f1", Y_DIRECTORY_NODE));
    EXPECT_TRUE(d.Contains("sub", Y_DIRECTORY_NODE));
    // The link is judged as itself and not by the file f1 it points to.
    EXPECT_TRUE(d.Contains("ln", Y_SYMLINK_NODE));

    std::set<std::string> seen;
    YEntry entry;
    while (d.GetNextEntry(&entry) == Y_OK)
        seen.insert(entry.Name());
    EXPECT_EQ(seen, (std::set<std::string>{"f1", "f2", "sub", "ln"}));
    // At the end the listing stays at the end: asking again gives the same status and does not
    // start over.
    EXPECT_EQ(d.GetNextEntry(&entry), Y_ENTRY_NOT_FOUND);

    // The listing calls share one position in the folder. Without this rewind the batches below
    // would start at the end and find nothing.
    ASSERT_EQ(d.Rewind(), Y_OK);
    // Batches of two dirents in a buffer that holds more.
    alignas(struct dirent) char buf[4096];
    std::set<std::string> batched;
    int32 n;
    // The result is the number of records placed in the buffer, and 0 ends the loop. Four entries
    // at no more than two a call take at least two rounds.
    while ((n = d.GetNextDirents((struct dirent*)buf, sizeof(buf), 2)) > 0) {
        EXPECT_LE(n, 2);
        char* p = buf;
        for (int32 i = 0; i < n; i++) {
            auto* de = (struct dirent*)p;
            batched.insert(de->d_name);
            // Records differ in length with their names, so the next one is found by d_reclen and
            // not by the size of the struct.
            p += de->d_reclen;
        }
    }
    EXPECT_EQ(batched, seen);

    ASSERT_EQ(d.Rewind(), Y_OK);
    entry_ref ref;
    // Which entry comes first is up to the file system, so only its existence can be checked, not
    // its name.
    ASSERT_EQ(d.GetNextRef(&ref), Y_OK);
    YEntry fromRef(&ref);
    EXPECT_TRUE(fromRef.Exists());
    EXPECT_FALSE(d.IsRootDirectory());
    YDirectory boot("/boot");
    EXPECT_TRUE(boot.IsRootDirectory());
}

TEST(Directory, CreateDirectoryMakesParents)
{
    std::string dir = boot_scratch("mkdirs");
    ASSERT_EQ(create_directory((dir + "/a/b/c").c_str(), 0755), Y_OK);
    struct stat st;
    EXPECT_EQ(stat((dir + "/a/b/c").c_str(), &st), 0);
    // "plain" is a file, so no folder can be made below it, and the failure must be reported to
    // the caller.
    write_file(dir + "/plain", "x");
    EXPECT_NE(create_directory((dir + "/plain/sub").c_str(), 0755), Y_OK);
}

// The programs of a removed root are ending; what they still make must not
// bring a folder back in the root's place.
TEST(Directory, ARemovedRootIsNotMadeAgain)
{
    // The threadsafe style starts the test program anew for the child, so no system root
    // remembered by the parent is carried over. The exit codes tell the outcomes apart: 2 for no
    // temporary folder, 3 if the root is not the new one, 1 if the removed folder came back, 0 if
    // it stayed away.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ends with exit, so that its own test root goes with it.
    EXPECT_EXIT({
        std::string outside = host_scratch("removed-root") + "/notes";
        write_file(outside, "n");
        char pattern[] = "/tmp/verdan-removed-root-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            exit(2);
        setenv("VERDAN_ROOT", pattern, 1);
        if (system_root() != pattern)
            exit(3);
        remove_tree(pattern);
        create_directory("/boot/home/made", 0755);
        YNode node(outside.c_str());
        node.WriteAttr("MAIL:flags", Y_INT32_TYPE, 0, "\x01\0\0\0", 4);
        struct stat st;
        const bool made = stat(pattern, &st) == 0;
        remove_tree(pattern);
        exit(made ? 1 : 0);
    }, ::testing::ExitedWithCode(0), "");
}

TEST(File, ModesReadWriteSeekSize)
{
    std::string dir = boot_scratch("file");
    std::string path = dir + "/data";
    YFile missing(path.c_str(), Y_READ_ONLY);
    EXPECT_EQ(missing.InitCheck(), Y_ENTRY_NOT_FOUND);

    YFile file(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_FAIL_IF_EXISTS);
    ASSERT_EQ(file.InitCheck(), Y_OK);
    EXPECT_EQ(file.Write("hello world", 11), 11);
    EXPECT_EQ(file.Position(), 11);
    // Seek returns the new position counted from the start. Reading 5 bytes from 6 gives "world",
    // and the zeroed buffer supplies the closing NUL.
    EXPECT_EQ(file.Seek(6, Y_SEEK_SET), 6);
    char buf[16] = {};
    EXPECT_EQ(file.Read(buf, 5), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(file.WriteAt(0, "J", 1), 1);
    EXPECT_EQ(file.ReadAt(0, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "Jello");
    // The file has 11 bytes, so 5 back from the end is position 6.
    EXPECT_EQ(file.Seek(-5, Y_SEEK_END), 6);
    ASSERT_EQ(file.SetSize(4), Y_OK);
    off_t size;
    ASSERT_EQ(file.GetSize(&size), Y_OK);
    EXPECT_EQ(size, 4);

    YFile again(path.c_str(), Y_READ_WRITE | Y_CREATE_FILE | Y_FAIL_IF_EXISTS);
    // The same flags that created the file now fail, since it exists.
    EXPECT_EQ(again.InitCheck(), Y_FILE_EXISTS);
    YFile readOnly(path.c_str(), Y_READ_ONLY);
    ASSERT_EQ(readOnly.InitCheck(), Y_OK);
    EXPECT_TRUE(readOnly.IsReadable());
    EXPECT_FALSE(readOnly.IsWritable());
    // A refused write gives a negative status in place of a byte count, so callers must test the
    // sign.
    EXPECT_LT(readOnly.Write("x", 1), 0);
    YFile erase(path.c_str(), Y_WRITE_ONLY | Y_ERASE_FILE);
    ASSERT_EQ(erase.InitCheck(), Y_OK);
    ASSERT_EQ(erase.GetSize(&size), Y_OK);
    // The file had 4 bytes after SetSize; opening it with Y_ERASE_FILE alone emptied it, without
    // any write.
    EXPECT_EQ(size, 0);

    // A folder opened as a file reads as "is a directory".
    YFile folder(dir.c_str(), Y_READ_ONLY);
    // Opening the folder succeeds, so InitCheck alone does not show that there is a file to read;
    // the error comes with the first read.
    ASSERT_EQ(folder.InitCheck(), Y_OK);
    EXPECT_EQ(folder.Read(buf, 4), Y_IS_A_DIRECTORY);
}

TEST(File, StatablePermissionsAndTimes)
{
    std::string dir = boot_scratch("statable");
    YFile file((dir + "/f").c_str(), Y_READ_WRITE | Y_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), Y_OK);
    ASSERT_EQ(file.SetPermissions(0640), Y_OK);
    mode_t perms;
    ASSERT_EQ(file.GetPermissions(&perms), Y_OK);
    EXPECT_EQ(perms, 0640u);
    ASSERT_EQ(file.SetModificationTime(1000000000), Y_OK);
    time_t mtime;
    ASSERT_EQ(file.GetModificationTime(&mtime), Y_OK);
    EXPECT_EQ(mtime, 1000000000);
    time_t created;
    EXPECT_EQ(file.GetCreationTime(&created), Y_OK);
    // The creation time can be read but not set.
    EXPECT_EQ(file.SetCreationTime(5), Y_UNSUPPORTED);
    node_ref nref;
    ASSERT_EQ(file.GetNodeRef(&nref), Y_OK);
    YEntry entry((dir + "/f").c_str());
    node_ref eref;
    ASSERT_EQ(entry.GetNodeRef(&eref), Y_OK);
    // The open file and the entry made from its path must name the same node, or a node_ref from
    // one could not be compared with one from the other.
    EXPECT_EQ(nref, eref);
    EXPECT_EQ(nref.device, (dev_t)1);   // the boot volume
    // Through the entry: each time set leaves the other as it is.
    ASSERT_EQ(entry.SetAccessTime(2000000000), Y_OK);
    time_t atime;
    ASSERT_EQ(entry.GetAccessTime(&atime), Y_OK);
    EXPECT_EQ(atime, 2000000000);
    ASSERT_EQ(entry.GetModificationTime(&mtime), Y_OK);
    EXPECT_EQ(mtime, 1000000000);
    ASSERT_EQ(entry.SetModificationTime(1500000000), Y_OK);
    ASSERT_EQ(entry.GetModificationTime(&mtime), Y_OK);
    EXPECT_EQ(mtime, 1500000000);
    ASSERT_EQ(entry.GetAccessTime(&atime), Y_OK);
    EXPECT_EQ(atime, 2000000000);
}

TEST(SymLink, ReadsAndResolves)
{
    std::string dir = boot_scratch("symlink");
    ASSERT_EQ(symlink("../elsewhere/t", (dir + "/rel").c_str()), 0);
    YSymLink link((dir + "/rel").c_str());
    ASSERT_EQ(link.InitCheck(), Y_OK);
    char buf[256];
    // The length is that of the link text without its NUL: 3 for "../", 9 for "elsewhere" and 2
    // for "/t". The target does not have to exist.
    EXPECT_EQ(link.ReadLink(buf, sizeof(buf)), 14);
    EXPECT_STREQ(buf, "../elsewhere/t");
    EXPECT_FALSE(link.IsAbsolute());
    YPath resolved;
    ASSERT_GT(link.MakeLinkedPath(dir.c_str(), &resolved), 0);
    // The ".." takes away the last component of the folder given, so the result lies beside that
    // folder and not in it.
    EXPECT_EQ(std::string(resolved.Path()), dir.substr(0, dir.rfind('/')) + "/elsewhere/t");
    char tiny[4];
    // A buffer of 4 takes 3 characters and the NUL. The result is what was copied, not the full
    // length of 14, so a caller cannot learn from it that the text was cut.
    EXPECT_EQ(link.ReadLink(tiny, sizeof(tiny)), 3);
    EXPECT_STREQ(tiny, "../");
}
