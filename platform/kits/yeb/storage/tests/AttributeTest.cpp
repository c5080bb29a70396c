// Typed attributes: size, offsets, renames, deletion, inode reuse, files
// outside the root, crashes mid-write, several writers, copies, bad input.

#include "AttrGroup.h"
#include "Directory.h"
#include "Entry.h"
#include "File.h"
#include "FsAttr.h"
#include "Node.h"
#include "StorageTestUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace storage_test;

namespace {

// Makes bytes that depend only on the size and the seed, so a test can rebuild the expected value
// later, or in a forked child, instead of passing it around. With one seed, a longer pattern
// begins with the bytes of a shorter one.
std::string pattern(size_t size, uint32 seed)
{
    std::string s(size, '\0');
    uint32 x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after a few steps, so the byte is taken
        // from bits 16 to 23.
        s[i] = (char)(x >> 16);
    }
    return s;
}

// WriteAttr at offset 0 would keep the old tail: five bytes over a 300 KiB value would leave it
// 300 KiB long. WriteAttrs replaces the value, so it ends up as the five bytes of "small", without
// a terminator.
status_t replace_attr_for_test(const std::string& path, const char* value)
{
    // Written whole: the row keeps its place and takes the small value.
    YNode node(path.c_str());
    attr_value attr = {"big", Y_RAW_TYPE, value, strlen(value)};
    return node.WriteAttrs(&attr, 1);
}

// Failures come back as marker strings, so a comparison in a test shows whether the attribute was
// missing or unreadable. The size is asked for first and the value read second, as two calls, so
// another process may change the value between them.
std::string read_attr(const YNode& node, const char* name)
{
    attr_info info;
    if (node.GetAttrInfo(name, &info) != Y_OK)
        return "<missing>";
    std::string data((size_t)info.size, '\0');
    ssize_t n = node.ReadAttr(name, info.type, 0, data.data(), data.size());
    if (n < 0)
        return "<error>";
    // Fewer bytes than announced may arrive if the value shrank after its size was read; the
    // string is cut to what was really read.
    data.resize((size_t)n);
    return data;
}

// The attribute as another program reads it.
std::string read_attr_elsewhere(const std::string& path, const char* name)
{
    int out[2];
    if (pipe(out) != 0)
        return "<pipe>";
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        YNode node(path.c_str());
        std::string value = read_attr(node, name);
        (void)!write(out[1], value.data(), value.size());
        // _exit skips the exit handlers and the stdio buffers inherited from the test process,
        // which would otherwise be run and flushed a second time.
        _exit(0);
    }
    // The parent must give up its own write end, or the loop below would never see the end of the
    // pipe. The pipe is emptied before waitpid because a child writing more than the pipe holds
    // blocks until someone reads; waiting first would leave both processes stuck.
    close(out[1]);
    std::string value;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        value.append(buf, (size_t)n);
    close(out[0]);
    waitpid(child, nullptr, 0);
    return value;
}

// The names in the store's folder of slot files.
std::set<std::string> slot_names()
{
    std::set<std::string> names;
    // A store that has no such folder yet gives an empty set, so a test can take a snapshot before
    // the first large value is written.
    if (DIR* d = opendir((test_root() + "/.storage/boot.db.values").c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Runs `writer` in a child, which tells when it is ready by writing a byte
// on the descriptor it is given, and kills it `delay` after that; whether
// it died by the signal.
bool kill_once_ready(const std::function<void(int ready)>& writer, useconds_t delay)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(ready[0]);
        writer(ready[1]);
        _exit(1);
    }
    // With the parent's write end closed, a child that ends without sending its byte makes the
    // read return 0 instead of blocking, and the function then returns false.
    close(ready[1]);
    char c = 0;
    const bool told = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (told)
        usleep(delay);
    // SIGKILL cannot be caught, so the writer gets no chance to finish or clean up.
    kill(child, SIGKILL);
    int wstatus;
    waitpid(child, &wstatus, 0);
    // A writer that returned by itself exits with 1 and was not ended by a signal, so it does not
    // count as a kill.
    return told && WIFSIGNALED(wstatus);
}

// The node monitor stamp of a node (which attributes its last change named).
std::string stamp_of(const std::string& path)
{
    char buf[4096];
    ssize_t n = getxattr(path.c_str(), "user.verdan.attrstamp", buf, sizeof buf);
    // The length is passed explicitly because the stamp holds names separated by zero bytes, which
    // a plain C string would cut short.
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

} // namespace

TEST(Attributes, TypedWriteReadInfoIterateRemove)
{
    std::string dir = boot_scratch("attrs");
    write_file(dir + "/f", "data");
    YNode node((dir + "/f").c_str());
    ASSERT_EQ(node.InitCheck(), Y_OK);

    int32 value = 42;
    EXPECT_EQ(node.WriteAttr("count", Y_INT32_TYPE, 0, &value, sizeof(value)), (ssize_t)sizeof(value));
    // The size counts the terminator, as for the other string values here: "hi" is stored as 3
    // bytes.
    EXPECT_EQ(node.WriteAttr("label", Y_STRING_TYPE, 0, "hi", 3), 3);
    // Null data is accepted when the size is 0. The attribute then exists, with its type and no
    // bytes, which the lookups below tell apart from a missing one.
    EXPECT_EQ(node.WriteAttr("empty", 'ZQPr', 0, nullptr, 0), 0);

    attr_info info;
    ASSERT_EQ(node.GetAttrInfo("count", &info), Y_OK);
    EXPECT_EQ(info.type, (uint32)Y_INT32_TYPE);
    EXPECT_EQ(info.size, 4);
    ASSERT_EQ(node.GetAttrInfo("empty", &info), Y_OK);
    EXPECT_EQ(info.type, (uint32)'ZQPr');
    EXPECT_EQ(info.size, 0);
    int32 back = 0;
    EXPECT_EQ(node.ReadAttr("count", Y_INT32_TYPE, 0, &back, sizeof(back)), 4);
    EXPECT_EQ(back, 42);
    EXPECT_EQ(node.GetAttrInfo("missing", &info), Y_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.ReadAttr("missing", 0, 0, &back, 4), Y_ENTRY_NOT_FOUND);

    // Rewriting changes the type.
    EXPECT_EQ(node.WriteAttr("count", 'pref', 0, &value, sizeof(value)), 4);
    ASSERT_EQ(node.GetAttrInfo("count", &info), Y_OK);
    EXPECT_EQ(info.type, (uint32)'pref');

    std::vector<std::string> names;
    char name[Y_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(name) == Y_OK)
        names.push_back(name);
    // The names come back sorted and not in the order of writing, which was count, label, empty.
    EXPECT_EQ(names, (std::vector<std::string>{"count", "empty", "label"}));
    // The loop above has run to the end of the list, so without the rewind the next call would
    // find no name.
    ASSERT_EQ(node.RewindAttrs(), Y_OK);
    ASSERT_EQ(node.GetNextAttrName(name), Y_OK);
    EXPECT_STREQ(name, "count");

    EXPECT_EQ(node.RemoveAttr("label"), Y_OK);
    EXPECT_EQ(node.RemoveAttr("label"), Y_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.RenameAttr("count", "total"), Y_OK);
    EXPECT_EQ(node.GetAttrInfo("count", &info), Y_ENTRY_NOT_FOUND);
    EXPECT_EQ(node.GetAttrInfo("total", &info), Y_OK);

    std::string s;
    ASSERT_EQ(node.WriteAttrString("VERDAN:TYPE", "text/plain"), Y_OK);
    ASSERT_EQ(node.ReadAttrString("VERDAN:TYPE", &s), Y_OK);
    EXPECT_EQ(s, "text/plain");
    ASSERT_EQ(node.WriteAttrString("VERDAN:TYPE", "a/b"), Y_OK);   // shorter: no old tail
    ASSERT_EQ(node.ReadAttrString("VERDAN:TYPE", &s), Y_OK);
    EXPECT_EQ(s, "a/b");
    ASSERT_EQ(node.GetAttrInfo("VERDAN:TYPE", &info), Y_OK);
    // The string calls store the terminator and leave it out when reading: "a/b" takes 4 bytes and
    // reads back as 3 characters. A tail left from "text/plain" would show here as a larger size.
    EXPECT_EQ(info.size, 4);
}

TEST(Attributes, WriteAtOffsetNeverShortens)
{
    std::string dir = boot_scratch("offset");
    write_file(dir + "/f", "");
    YNode node((dir + "/f").c_str());
    std::string thirty(30, 'a');
    ASSERT_EQ(node.WriteAttr("rec", 'ZQPr', 0, thirty.data(), 30), 30);
    std::string twentyFour(24, 'b');
    ASSERT_EQ(node.WriteAttr("rec", 'ZQPr', 0, twentyFour.data(), 24), 24);
    // The 24 new bytes replace the start and the last 6 of the old 30 stay, so the size is still
    // 30.
    EXPECT_EQ(read_attr(node, "rec"), std::string(24, 'b') + std::string(6, 'a'));
    // Past the end: the gap reads as zeros.
    ASSERT_EQ(node.WriteAttr("rec", 'ZQPr', 40, "zz", 2), 2);
    // Writing 2 bytes at offset 40 makes the value 42 bytes long: 24 of b, 6 of a, 10 zeros for
    // the gap from 30 to 40, then "zz".
    std::string expected = std::string(24, 'b') + std::string(6, 'a') + std::string(10, '\0') + "zz";
    EXPECT_EQ(read_attr(node, "rec"), expected);
    char buf[8];
    // Reading from beyond the 42 bytes is no error but a read of nothing. A negative offset is
    // refused, for reading and for writing.
    EXPECT_EQ(node.ReadAttr("rec", 0, 100, buf, sizeof(buf)), 0);   // beyond the end
    EXPECT_EQ(node.ReadAttr("rec", 0, -1, buf, sizeof(buf)), Y_BAD_VALUE);
    EXPECT_EQ(node.WriteAttr("rec", 0, -1, buf, sizeof(buf)), Y_BAD_VALUE);
}

TEST(Attributes, WritesPastTheLargestSizeAreRefusedFirst)
{
    std::string dir = boot_scratch("huge-offset");
    write_file(dir + "/f", "");
    YNode node((dir + "/f").c_str());
    ASSERT_EQ(node.WriteAttr("rec", 'ZQPr', 0, "kept", 4), 4);
    // The limit applies to the end of the write, offset plus size. One byte at offset
    // kMaxAttributeSize is the first that no longer fits; the other two offsets lie further out.
    for (off_t offset : {off_t(1) << 30, off_t(YNode::kMaxAttributeSize), off_t(INT32_MAX) - 1}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(node.WriteAttr("rec", 'ZQPr', offset, "x", 1), Y_EFBIG);
        // A refused write must not leave an empty attribute behind, which the lookup of "new"
        // after the loop checks.
        EXPECT_EQ(node.WriteAttr("new", 'ZQPr', offset, "x", 1), Y_EFBIG);
    }
    EXPECT_EQ(read_attr(node, "rec"), "kept");
    attr_info info;
    EXPECT_NE(node.GetAttrInfo("new", &info), Y_OK);
    // Up to the largest size is fine.
    ASSERT_EQ(node.WriteAttr("rec", 'ZQPr', YNode::kMaxAttributeSize - 2, "yz", 2), 2);
    ASSERT_EQ(node.GetAttrInfo("rec", &info), Y_OK);
    EXPECT_EQ(info.size, YNode::kMaxAttributeSize);
    EXPECT_EQ(node.RemoveAttr("rec"), Y_OK);
}

// The store is as private as the files it describes.
TEST(Attributes, TheStoreIsReadableByTheRootsOwnerOnly)
{
    std::string dir = boot_scratch("private");
    write_file(dir + "/secret", "");
    ASSERT_EQ(chmod((dir + "/secret").c_str(), 0600), 0);
    YNode node((dir + "/secret").c_str());
    // The write comes before the checks so that the store's folder and database exist when their
    // modes are read.
    ASSERT_EQ(node.WriteAttr("password", Y_STRING_TYPE, 0, "hunter2", 8), 8);
    const std::string storage = test_root() + "/.storage";
    struct stat st;
    ASSERT_EQ(stat(storage.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    int databases = 0;
    for (const char* name : {"/boot.db", "/boot.db-wal", "/boot.db-shm"}) {
        // SQLite keeps the -wal and -shm files only while they are in use, so a missing one is
        // skipped. The count below makes sure that at least one file was really checked.
        if (stat((storage + name).c_str(), &st) != 0)
            continue;
        databases++;
        EXPECT_EQ(st.st_mode & 0077, 0u) << name;
    }
    EXPECT_GE(databases, 1);
    // Only root can switch to another user, so for an ordinary user the test ends here with the
    // mode checks done.
    if (geteuid() != 0)
        return;
    // Another user cannot read it, even with the folders opened up.
    ASSERT_EQ(chmod(test_root().c_str(), 0755), 0);
    ASSERT_EQ(chmod(storage.c_str(), 0755), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group must change first: once the user id is no longer root's, the process may not
        // change its group. A failed switch exits with 2, so it cannot pass for a refused open.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        int fd = open((storage + "/boot.db").c_str(), O_RDONLY);
        _exit(fd < 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The modes are put back before the result is judged, because the store is shared with the
    // other tests and one of its folders is expected to be 0700.
    chmod(storage.c_str(), 0700);
    chmod(test_root().c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user read the attribute store";
}

TEST(Attributes, FourMiBAttributeSurvivesRenameAndReopen)
{
    std::string dir = boot_scratch("big");
    mkdir((dir + "/sub").c_str(), 0755);
    write_file(dir + "/big", "x");
    const std::string value = pattern(4 << 20, 7);
    {
        YNode node((dir + "/big").c_str());
        ASSERT_EQ(node.WriteAttr("huge", Y_RAW_TYPE, 0, value.data(), value.size()),
            (ssize_t)value.size());
        std::string part(1000, '\0');
        // Reads 1000 bytes starting 3 MiB in, to check that a read in the middle of a large value
        // returns the bytes of that place.
        ASSERT_EQ(node.ReadAttr("huge", 0, 3 << 20, part.data(), part.size()), 1000);
        EXPECT_EQ(part, value.substr(3 << 20, 1000));
    }
    YEntry entry((dir + "/big").c_str());
    YDirectory sub((dir + "/sub").c_str());
    // The file changes its name, its folder, and then both again through plain rename(). The
    // attribute has to follow the file itself, so a store keyed by path alone would lose it here.
    ASSERT_EQ(entry.Rename("renamed"), Y_OK);
    ASSERT_EQ(entry.MoveTo(&sub), Y_OK);
    // Renamed by a program that does not know about attributes, too.
    ASSERT_EQ(rename((dir + "/sub/renamed").c_str(), (dir + "/final").c_str()), 0);

    YNode reopened((dir + "/final").c_str());
    ASSERT_EQ(reopened.InitCheck(), Y_OK);
    attr_info info;
    ASSERT_EQ(reopened.GetAttrInfo("huge", &info), Y_OK);
    EXPECT_EQ(info.size, (off_t)value.size());
    EXPECT_EQ(info.type, (uint32)Y_RAW_TYPE);
    std::string tail(4096, '\0');
    // Reads the last 4096 bytes of the 4194304, from offset 4190208, which also shows that nothing
    // was cut off the end.
    ASSERT_EQ(reopened.ReadAttr("huge", 0, (off_t)value.size() - 4096, tail.data(), tail.size()), 4096);
    EXPECT_EQ(tail, value.substr(value.size() - 4096));
    // EXPECT_TRUE on the comparison keeps a failure from printing two values of 4 MiB each.
    EXPECT_TRUE(read_attr(reopened, "huge") == value);
}

TEST(Attributes, GoneWithTheFileAndNeverInherited)
{
    std::string dir = boot_scratch("gone");
    std::string path = dir + "/f";
    write_file(path, "x");
    {
        YNode node(path.c_str());
        ASSERT_EQ(node.WriteAttr("secret", Y_STRING_TYPE, 0, "old", 4), 4);
    }
    YEntry entry(path.c_str());
    ASSERT_EQ(entry.Remove(), Y_OK);
    write_file(path, "new");
    YNode fresh(path.c_str());
    attr_info info;
    // The new file has the same path as the removed one, so this fails if attributes are found by
    // path and outlive their file.
    EXPECT_EQ(fresh.GetAttrInfo("secret", &info), Y_ENTRY_NOT_FOUND);

    // Deleted behind the kit's back; new files, likely reusing the inode.
    ASSERT_EQ(fresh.WriteAttr("secret", Y_STRING_TYPE, 0, "old", 4), 4);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ino_t oldIno = st.st_ino;
    // An open descriptor would keep the inode in use after the unlink, and no new file could then
    // get its number. The node is therefore unset first.
    fresh.Unset();
    ASSERT_EQ(unlink(path.c_str()), 0);
    bool reused = false;
    // Creates up to 50 files and stops at the first that gets the old inode number. That file is
    // the real case: an equal number must not bring back the attributes of the deleted file.
    for (int i = 0; i < 50 && !reused; i++) {
        std::string candidate = dir + "/n" + std::to_string(i);
        write_file(candidate, "n");
        ASSERT_EQ(stat(candidate.c_str(), &st), 0);
        YNode node(candidate.c_str());
        EXPECT_EQ(node.GetAttrInfo("secret", &info), Y_ENTRY_NOT_FOUND) << candidate;
        reused = st.st_ino == oldIno;
    }
    // Which inode a new file gets is up to the file system, so a run without reuse prints a note
    // and does not fail.
    if (!reused)
        std::printf("note: the file system did not reuse the inode; checked fresh files only\n");
}

TEST(Attributes, OutsideTheSystemRoot)
{
    std::string dir = host_scratch("outside");
    write_file(dir + "/notes", "n");
    {
        YNode node((dir + "/notes").c_str());
        ASSERT_EQ(node.InitCheck(), Y_OK);
        // The four bytes are the number 1 in little-endian order, which is read back further down
        // as an int32.
        ASSERT_EQ(node.WriteAttr("MAIL:flags", Y_INT32_TYPE, 0, "\x01\0\0\0", 4), 4);
        struct stat st;
        ASSERT_EQ(node.GetStat(&st), Y_OK);
        EXPECT_NE(st.st_dev, (dev_t)1);   // a host volume, not the boot one
    }
    // As in the boot volume, a rename that bypasses the kit must not part the file from its
    // attributes. The new file made later under the same name starts with none.
    ASSERT_EQ(rename((dir + "/notes").c_str(), (dir + "/notes2").c_str()), 0);
    YNode node((dir + "/notes2").c_str());
    int32 flags = 0;
    EXPECT_EQ(node.ReadAttr("MAIL:flags", 0, 0, &flags, 4), 4);
    EXPECT_EQ(flags, 1);
    YEntry entry((dir + "/notes2").c_str());
    ASSERT_EQ(entry.Remove(), Y_OK);
    write_file(dir + "/notes2", "again");
    YNode fresh((dir + "/notes2").c_str());
    attr_info info;
    EXPECT_EQ(fresh.GetAttrInfo("MAIL:flags", &info), Y_ENTRY_NOT_FOUND);
}

TEST(Attributes, ALinkInTheRootToAHostFileReachesTheHostFilesAttributes)
{
    // An installed program: a link in the root to a file outside it. The
    // attributes are the host file's, whichever path opened it.
    std::string outside = host_scratch("linked");
    write_file(outside + "/program", "p");
    std::string inside = boot_scratch("installed");
    ASSERT_EQ(symlink((outside + "/program").c_str(), (inside + "/program").c_str()), 0);
    {
        YNode viaLink((inside + "/program").c_str());
        ASSERT_EQ(viaLink.InitCheck(), Y_OK);
        ASSERT_EQ(viaLink.WriteAttr("VERDAN:TYPE", Y_MIME_STRING_TYPE, 0, "a/b", 4), 4);
    }
    YNode direct((outside + "/program").c_str());
    char type[8] = {};
    // The buffer has 8 bytes and the value 4, terminator included, so the call returns 4, the size
    // of the value and not of the buffer.
    EXPECT_EQ(direct.ReadAttr("VERDAN:TYPE", Y_MIME_STRING_TYPE, 0, type, sizeof(type)), 4);
    EXPECT_STREQ(type, "a/b");
    YNode viaLink((inside + "/program").c_str());
    node_ref a, b;
    ASSERT_EQ(viaLink.GetNodeRef(&a), Y_OK);
    ASSERT_EQ(direct.GetNodeRef(&b), Y_OK);
    // Equal devices show that the node opened through the link stands for the target, and that its
    // attributes belong to the target's volume.
    EXPECT_EQ(a.device, b.device);
    EXPECT_NE(a.device, (dev_t)1);   // the host file's volume, not the boot one
}

TEST(Attributes, FoldersAndLinksHaveAttributes)
{
    std::string dir = boot_scratch("kinds");
    mkdir((dir + "/folder").c_str(), 0755);
    ASSERT_EQ(symlink("nowhere", (dir + "/link").c_str()), 0);
    YDirectory folder((dir + "/folder").c_str());
    ASSERT_EQ(folder.WriteAttr("frame", Y_RECT_TYPE, 0, "0123456789abcdef", 16), 16);
    // A second object for the same folder must find the value, so it cannot have been kept just in
    // the first object.
    YDirectory again((dir + "/folder").c_str());
    EXPECT_EQ(read_attr(again, "frame"), "0123456789abcdef");
    YNode link;
    YEntry linkEntry((dir + "/link").c_str());
    // A dangling link: the node is the link itself.
    int fd = open((dir + "/link").c_str(), O_PATH | O_NOFOLLOW);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs_write_attr(fd, "note", Y_STRING_TYPE, 0, "l", 2), 2);
    char buf[4] = {};
    EXPECT_EQ(fs_read_attr(fd, "note", Y_STRING_TYPE, 0, buf, sizeof(buf)), 2);
    EXPECT_STREQ(buf, "l");
    close(fd);
}

TEST(Attributes, KilledWriterLeavesOldOrNewValue)
{
    std::string dir = boot_scratch("crash");
    std::string path = dir + "/victim";
    write_file(path, "v");
    const size_t size = 1 << 20;
    {
        YNode node(path.c_str());
        // The first value uses a letter that the writer never does: its values run from B to U.
        std::string initial(size, 'A');
        ASSERT_EQ(node.WriteAttr("value", Y_RAW_TYPE, 0, initial.data(), size), (ssize_t)size);
    }
    // The six rounds kill the writer 1, 4, 7, 10, 13 and 16 ms after its first write, so that the
    // signal lands at different points of a rewrite.
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(kill_once_ready(
            [&](int ready) {
                YNode node(path.c_str());
                bool told = false;
                for (uint32 i = 0;; i++) {
                    // Each value is 1 MiB of a single letter, and neighbouring values use
                    // different ones. A half-finished rewrite would therefore show as two letters
                    // in one value.
                    std::string v(size, (char)('B' + i % 20));
                    node.WriteAttr("value", Y_RAW_TYPE, 0, v.data(), size);
                    // The byte is sent after the first write has returned, so the delay counts
                    // from a writer known to be in its loop.
                    if (!told) {
                        (void)!write(ready, "r", 1);
                        told = true;
                    }
                }
            },
            1000 + round * 3000));
        YNode node(path.c_str());
        std::string got = read_attr(node, "value");
        // The values have one size, so whichever of them survived must be read at full length. The
        // test does not care which one it is.
        ASSERT_EQ(got.size(), size);
        std::set<char> distinct(got.begin(), got.end());
        EXPECT_EQ(distinct.size(), 1u) << "a mix of two values";
    }
}

// Large values live in files of the store's own: the files of a value go
// with it however it goes, and stay the owner's only.
TEST(Attributes, LargeValuesKeepNoFilesOnceGone)
{
    const std::string values = test_root() + "/.storage/boot.db.values";
    auto files = slot_names;
    struct Case {
        const char* how;
        // ASSERT macros can only be used in functions returning void, hence this signature.
        void (*end)(const std::string& path);
    } cases[] = {
        {"removed", [](const std::string& path) { ASSERT_EQ(YNode(path.c_str()).RemoveAttr("big"), Y_OK); }},
        {"made small", [](const std::string& path) {
             ASSERT_EQ(replace_attr_for_test(path, "small"), Y_OK);
         }},
        {"its file removed", [](const std::string& path) { ASSERT_EQ(YEntry(path.c_str()).Remove(), Y_OK); }},
        {"renamed over", [](const std::string& path) {
             // Renaming another attribute onto "big" replaces the large value, so its slot files
             // have to go although "big" itself still exists.
             YNode node(path.c_str());
             ASSERT_EQ(node.WriteAttr("other", Y_RAW_TYPE, 0, "o", 1), 1);
             ASSERT_EQ(node.RenameAttr("other", "big"), Y_OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The store is shared by the tests and may hold slots of other values, so the counts are
        // taken relative to this snapshot.
        const std::set<std::string> before = files();
        std::string path = boot_scratch("spill") + "/f";
        write_file(path, "x");
        // 300 KiB is large enough for the value to be kept in slot files instead of its database
        // row.
        const std::string value = pattern(300 * 1024, 3);
        {
            YNode node(path.c_str());
            for (int round = 0; round < 3; round++)
                ASSERT_EQ(node.WriteAttr("big", Y_RAW_TYPE, 0, value.data(), value.size()), (ssize_t)value.size());
            // Into the middle of it, as a program may write.
            ASSERT_EQ(node.WriteAttr("big", Y_RAW_TYPE, 1000, "middle", 6), 6);
            std::string expected = value;
            expected.replace(1000, 6, "middle");
            EXPECT_TRUE(read_attr(node, "big") == expected);
            EXPECT_TRUE(read_attr_elsewhere(path, "big") == expected);
        }
        struct stat st;
        ASSERT_EQ(stat(values.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::set<std::string> now = files();
        // Three full rewrites and one partial one have been made by now, and still there are just
        // two more files than before: rewriting reuses the value's slots.
        EXPECT_EQ(now.size(), before.size() + 2) << "two slots per value";
        for (const std::string& name : now) {
            ASSERT_EQ(stat((values + "/" + name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        }
        c.end(path);
        // Comparing whole sets of names also catches a slot of some other value being deleted by
        // mistake.
        EXPECT_EQ(files(), before);
    }
}

// Slot files that no attribute names (a writer died between writing them
// and its commit) are removed when a program next opens the store; those
// of live values stay.
TEST(Attributes, SlotFilesOfNoValueGoAtTheNextStart)
{
    const std::string values = test_root() + "/.storage/boot.db.values";
    std::string path = boot_scratch("orphan") + "/f";
    write_file(path, "x");
    const std::string value = pattern(200 * 1024, 5);
    ASSERT_EQ(YNode(path.c_str()).WriteAttr("big", Y_RAW_TYPE, 0, value.data(), value.size()),
        (ssize_t)value.size());
    // The name has the form of a slot file, a number and a slot joined by "-", but no attribute
    // refers to that number.
    const std::string orphan = values + "/4242424242-1";
    write_file(orphan, "left behind");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new process: its first call opens the store.
        YNode node(path.c_str());
        attr_info info;
        // The child reports through its exit status, since a failed expectation inside it would
        // never reach the parent's results.
        _exit(node.GetAttrInfo("big", &info) == Y_OK ? 0 : 1);
    }
    int wstatus;
    waitpid(child, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    EXPECT_NE(access(orphan.c_str(), F_OK), 0) << "the orphan slot stayed";
    YNode node(path.c_str());
    // This process has had the store open since before the cleanup and must still read the live
    // value in full.
    EXPECT_TRUE(read_attr(node, "big") == value);
}

// A reader in another process sees each large value whole while a writer
// keeps replacing it: with values that grow (each write changes the row) and
// with values of one size (each rewrite commits by its slot alone).
TEST(Attributes, ReadersOfALargeValueNeverSeeAMix)
{
    for (size_t growth : {16, 0}) {
        SCOPED_TRACE(growth);
        std::string path = boot_scratch("mix") + "/f";
        write_file(path, "x");
        const size_t size = 256 * 1024;
        {
            std::string initial(size, 'A');
            ASSERT_EQ(YNode(path.c_str()).WriteAttr("value", Y_RAW_TYPE, 0, initial.data(), size), (ssize_t)size);
        }
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            YNode node(path.c_str());
            // With growth 16 the sizes run from 262144 to 262144 + 399 * 16 = 268528 bytes; with
            // growth 0 they stay at 262144.
            for (uint32 i = 0; i < 400; i++) {
                // A shorter write would keep the old tail.
                std::string v(size + i * growth, (char)('B' + i % 20));
                if (node.WriteAttr("value", Y_RAW_TYPE, 0, v.data(), v.size()) != (ssize_t)v.size())
                    _exit(1);
            }
            _exit(0);
        }
        YNode node(path.c_str());
        int reads = 0;
        for (;; reads++) {
            std::string got = read_attr(node, "value");
            // The size and the bytes are fetched by two calls. If the value grows in between, the
            // reader gets the start of the newer value, which is still one letter throughout and
            // at least the initial size.
            ASSERT_GE(got.size(), size) << got.substr(0, 20);
            std::set<char> distinct(got.begin(), got.end());
            ASSERT_EQ(distinct.size(), 1u) << "a mix of two values";
            int wstatus;
            // WNOHANG lets the reader go on while the writer lives. The check follows the read, so
            // there is at least one read even if the writer finishes first.
            if (waitpid(writer, &wstatus, WNOHANG) == writer) {
                EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
                break;
            }
        }
        // The last write has i = 399, and 399 % 20 = 19 gives the letter U. This checks that the
        // reader now gets the final value and not an older one it may still hold open.
        EXPECT_EQ(read_attr(node, "value"), std::string(size + 399 * growth, (char)('B' + 399 % 20)));
        std::printf("note: %d reads while the writer ran\n", reads);
    }
}

namespace {

// The store's slot files this process holds open (named "(deleted)" once
// unlinked).
std::vector<std::string> open_slot_files()
{
    std::vector<std::string> found;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[4096];
            // readlinkat adds no terminator, so one byte of the buffer is kept free for it. The
            // entries "." and ".." are not links, fail here and are skipped.
            ssize_t n = readlinkat(dirfd(d), e->d_name, target, sizeof target - 1);
            if (n <= 0)
                continue;
            target[n] = '\0';
            // An unlinked file keeps its old path in the link text, with a suffix, so slots that
            // are deleted but still open are found as well.
            if (strstr(target, "/boot.db.values/") != nullptr)
                found.emplace_back(target);
        }
        closedir(d);
    }
    return found;
}

// Looks for a part of the path, so callers put the number between "/" and "-". A search for "/12-"
// then matches neither slot 112 nor slot 123.
bool holds_open(const std::string& needle)
{
    for (const std::string& f : open_slot_files())
        if (f.find(needle) != std::string::npos)
            return true;
    return false;
}

// A line from a pipe, up to '\n'.
std::string read_line(int fd)
{
    std::string line;
    char c;
    // Reads single bytes so that nothing after the newline is taken from the pipe. If the other
    // side is gone, the loop ends and returns what it has, and the comparison at the caller fails
    // instead of hanging.
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

// Two programs that keep the store open take turns rewriting a large value
// (of one size, growing, shrinking into the row and back) and read each
// other's value at once, whatever slot files they hold open.
TEST(Attributes, EachProgramReadsTheLargeValueTheOtherJustWrote)
{
    std::string path = boot_scratch("turns") + "/f";
    write_file(path, "x");
    // One size per round: the first three are equal, round 3 grows by 4096 bytes, round 4 drops to
    // 100 bytes, round 5 returns to a large value and round 6 rewrites it at the same size.
    const size_t sizes[] = {1 << 20, 1 << 20, 1 << 20, (1 << 20) + 4096, 100, 300 * 1024, 300 * 1024};
    const size_t rounds = sizeof sizes / sizeof sizes[0];
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // Odd rounds are the child's to write, even ones the parent's; each
    // reads the value after the other's write.
    auto turn = [&](YNode& node, size_t round, bool writes) -> std::string {
        const std::string value = pattern(sizes[round], (uint32)round + 1);
        if (writes) {
            attr_value a = {"big", Y_RAW_TYPE, value.data(), value.size()};
            // Whole, so a shorter value keeps no tail of the longer one.
            status_t status = sizes[round] == sizes[round > 0 ? round - 1 : 0]
                ? (node.WriteAttr("big", Y_RAW_TYPE, 0, value.data(), value.size()) == (ssize_t)value.size()
                          ? Y_OK
                          : Y_ERROR)
                : node.WriteAttrs(&a, 1);
            return status == Y_OK ? "wrote" : "write failed";
        }
        // Both processes compute the expected value from the round number, so nothing but short
        // words has to cross the pipes.
        return read_attr(node, "big") == value ? "read" : "stale";
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Each side closes the pipe ends it does not use. Otherwise a process would itself hold
        // open the end whose closing should tell it that the other one is gone.
        close(toChild[1]);
        close(toParent[0]);
        YNode node(path.c_str());
        for (size_t round = 0; round < rounds; round++) {
            // The end of the pipe reads as an empty line, so a child whose parent has given up
            // exits instead of waiting.
            if (read_line(toChild[0]) != "go")
                _exit(2);
            std::string said = turn(node, round, round % 2 == 1) + "\n";
            (void)!write(toParent[1], said.data(), said.size());
        }
        _exit(0);
    }
    close(toChild[0]);
    close(toParent[1]);
    YNode node(path.c_str());
    for (size_t round = 0; round < rounds; round++) {
        SCOPED_TRACE(round);
        // The writer first, then the reader.
        if (round % 2 == 0)
            EXPECT_EQ(turn(node, round, true), "wrote");
        // "go" is sent after the parent's write has returned, so in even rounds the child reads a
        // finished value. In odd rounds the child answers once its own write is done, and only
        // then does the parent read.
        ASSERT_EQ(write(toChild[1], "go\n", 3), 3);
        EXPECT_EQ(read_line(toParent[0]), round % 2 == 1 ? "wrote" : "read");
        if (round % 2 == 1)
            EXPECT_EQ(turn(node, round, false), "read");
    }
    close(toChild[1]);
    close(toParent[0]);
    int wstatus;
    waitpid(child, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

// The slot files a program holds open for a large value are closed when the
// value goes: removed, made small, its node removed.
TEST(Attributes, AGoneLargeValueLeavesNoSlotFileOpen)
{
    struct Case {
        const char* how;
        void (*end)(const std::string& path);
    } cases[] = {
        {"removed", [](const std::string& path) { ASSERT_EQ(YNode(path.c_str()).RemoveAttr("big"), Y_OK); }},
        {"made small", [](const std::string& path) { ASSERT_EQ(replace_attr_for_test(path, "small"), Y_OK); }},
        {"its file removed", [](const std::string& path) { ASSERT_EQ(YEntry(path.c_str()).Remove(), Y_OK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::string path = boot_scratch("openslots") + "/f";
        write_file(path, "x");
        const std::string value = pattern(200 * 1024, 9);
        const std::set<std::string> before = slot_names();
        // This node stays open while the value is ended through objects of its own, so slot files
        // that close do so because the value went, not because this node did.
        YNode node(path.c_str());
        for (int round = 0; round < 2; round++)
            ASSERT_EQ(node.WriteAttr("big", Y_RAW_TYPE, 0, value.data(), value.size()), (ssize_t)value.size());
        EXPECT_TRUE(read_attr(node, "big") == value);
        // The value's spill: the name of its new slot files.
        std::string spill;
        // Slots of one value share the number before the "-", so a new file named "17-0" would
        // give "17".
        for (const std::string& name : slot_names())
            if (!before.count(name))
                spill = name.substr(0, name.find('-'));
        ASSERT_FALSE(spill.empty());
        // Without this check the last expectation would also hold if no slot file had ever been
        // open.
        EXPECT_TRUE(holds_open("/" + spill + "-")) << "no slot file held open";
        c.end(path);
        EXPECT_FALSE(holds_open("/" + spill + "-")) << spill;
    }
}

// A writer killed after writing a large value's slot and before its commit
// leaves the old value, for itself and for other programs, and later
// rewrites of either kind land.
TEST(Attributes, AWriterKilledBeforeItsCommitLeavesTheOldLargeValue)
{
    std::string path = boot_scratch("precommit") + "/f";
    write_file(path, "x");
    const size_t size = 1 << 20;
    const std::string old = pattern(size, 1);
    ASSERT_EQ(YNode(path.c_str()).WriteAttr("big", Y_RAW_TYPE, 0, old.data(), size), (ssize_t)size);
    ASSERT_TRUE(kill_once_ready(
        [&](int ready) {
            YNode node(path.c_str());
            // Inside a group the slot is written at once and the row at the
            // commit, which never comes.
            YAttrGroup group;
            // The new value has the size of the old one, so a reader that took the uncommitted
            // slot could not be told by the length, just by the bytes.
            const std::string v = pattern(size, 2);
            // Leaving before the byte is sent makes kill_once_ready return false, so a failed
            // setup is not taken for a passed test.
            if (group.Begin(&node) != Y_OK || node.WriteAttr("big", Y_RAW_TYPE, 0, v.data(), size) != (ssize_t)size)
                _exit(1);
            (void)!write(ready, "w", 1);
            // Holds the process at this point, with the group open, until the signal arrives. That
            // is why a delay of 0 is enough here.
            pause();
        },
        0));
    YNode node(path.c_str());
    EXPECT_TRUE(read_attr(node, "big") == old) << "the uncommitted value was read";
    EXPECT_TRUE(read_attr_elsewhere(path, "big") == old);
    for (uint32 round = 3; round < 6; round++) {
        SCOPED_TRACE(round);
        // Round 3 keeps the size, round 4 adds 512 bytes, and round 5 writes 1 MiB again over the
        // longer value.
        const std::string v = pattern(size + (round == 4 ? 512 : 0), round);
        ASSERT_EQ(node.WriteAttr("big", Y_RAW_TYPE, 0, v.data(), v.size()), (ssize_t)v.size());
        // WriteAttr does not shorten, so after round 5 the last 512 bytes of round 4 are still
        // there; just the part written in this round is compared.
        EXPECT_TRUE(read_attr(node, "big").substr(0, v.size()) == v);
        EXPECT_TRUE(read_attr_elsewhere(path, "big").substr(0, v.size()) == v);
    }
}

TEST(Attributes, SeveralProcessesWriteAtOnce)
{
    std::string dir = boot_scratch("writers");
    std::string path = dir + "/shared";
    write_file(path, "s");
    std::vector<pid_t> children;
    for (int w = 0; w < 4; w++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            YNode node(path.c_str());
            bool ok = true;
            for (int i = 0; i < 50; i++) {
                std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                // The write stands before "&& ok" so that it is still carried out after an earlier
                // failure.
                ok = node.WriteAttr(name.c_str(), Y_INT32_TYPE, 0, &i, 4) == 4 && ok;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int wstatus;
        waitpid(child, &wstatus, 0);
        EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    }
    YNode node(path.c_str());
    int count = 0;
    char name[Y_ATTR_NAME_LENGTH];
    while (node.GetNextAttrName(name) == Y_OK)
        count++;
    // Four writers with 50 names each give 200. The names differ between the writers, so a smaller
    // count means that one process undid another's change.
    EXPECT_EQ(count, 200);
}

TEST(Attributes, CopyCallsCarryAttributes)
{
    std::string dir = boot_scratch("copy");
    std::string outside = host_scratch("copy-out");
    write_file(dir + "/src", "payload");
    {
        YNode node((dir + "/src").c_str());
        ASSERT_EQ(node.WriteAttr("VERDAN:TYPE", 'MIMS', 0, "text/plain", 11), 11);
        std::string big = pattern(200000, 3);
        ASSERT_EQ(node.WriteAttr("blob", Y_RAW_TYPE, 0, big.data(), big.size()), (ssize_t)big.size());
    }
    ASSERT_EQ(copy_file((dir + "/src").c_str(), (dir + "/dst").c_str()), Y_OK);
    // An existing target is refused. The checks below, made after this call, show that the refusal
    // left it whole.
    EXPECT_EQ(copy_file((dir + "/src").c_str(), (dir + "/dst").c_str()), Y_FILE_EXISTS);
    ASSERT_EQ(copy_file((dir + "/src").c_str(), (outside + "/dst").c_str()), Y_OK);
    // One copy is on the boot volume and the other on a host volume, so the attributes also have
    // to cross from one store to another.
    for (const std::string& target : {dir + "/dst", outside + "/dst"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(read_file(target), "payload");
        YNode node(target.c_str());
        // The explicit length of 11 keeps the terminator, which was stored with the value and must
        // be copied with it.
        EXPECT_EQ(read_attr(node, "VERDAN:TYPE"), std::string("text/plain\0", 11));
        EXPECT_EQ(read_attr(node, "blob"), pattern(200000, 3));
    }
    // Copying onto an existing file with more attributes replaces same names.
    YNode dst((dir + "/dst").c_str());
    ASSERT_EQ(dst.WriteAttr("VERDAN:TYPE", 'MIMS', 0, "application/x-long-type", 24), 24);
    // The copied value has 11 bytes and the one it replaces has 24. Had the copy written over the
    // start alone, 13 old bytes would remain and the comparison below would fail.
    ASSERT_EQ(fs_copy_attrs((dir + "/src").c_str(), (dir + "/dst").c_str()), Y_OK);
    EXPECT_EQ(read_attr(dst, "VERDAN:TYPE"), std::string("text/plain\0", 11));
}

TEST(Attributes, BadNamesAndUnsetNodesAreRefused)
{
    std::string dir = boot_scratch("badnames");
    write_file(dir + "/f", "x");
    YNode node((dir + "/f").c_str());
    // A name of exactly Y_ATTR_NAME_LENGTH characters leaves no room for the terminator in a
    // buffer of that size, such as those passed to GetNextAttrName.
    const std::string tooLong(Y_ATTR_NAME_LENGTH, 'n');
    struct Case {
        const char* what;
        const char* name;
        status_t expected;
    } cases[] = {
        {"null", nullptr, Y_BAD_VALUE},
        {"empty", "", Y_BAD_VALUE},
        {"too long", tooLong.c_str(), Y_NAME_TOO_LONG},
    };
    char buf[8];
    attr_info info;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(node.WriteAttr(c.name, Y_INT32_TYPE, 0, buf, 4), c.expected);
        EXPECT_EQ(node.ReadAttr(c.name, Y_INT32_TYPE, 0, buf, 4), c.expected);
        EXPECT_EQ(node.GetAttrInfo(c.name, &info), c.expected);
        EXPECT_EQ(node.RemoveAttr(c.name), c.expected);
    }
    // Null data is refused as soon as the size is not 0; with size 0 it is a valid empty value.
    EXPECT_EQ(node.WriteAttr("ok", Y_INT32_TYPE, 0, nullptr, 4), Y_BAD_VALUE);
    EXPECT_EQ(node.GetAttrInfo("ok", nullptr), Y_BAD_VALUE);
    YNode unset;
    // A node that was never set reports Y_NO_INIT, while the call on a bare descriptor below
    // reports a bad one as Y_FILE_ERROR.
    EXPECT_EQ(unset.WriteAttr("x", Y_INT32_TYPE, 0, buf, 4), Y_NO_INIT);
    EXPECT_EQ(unset.ReadAttr("x", Y_INT32_TYPE, 0, buf, 4), Y_NO_INIT);
    EXPECT_EQ(fs_read_attr(-1, "x", 0, 0, buf, 4), Y_FILE_ERROR);
    // Names with odd bytes are just names.
    EXPECT_EQ(node.WriteAttr("quote' OR 1=1; --", Y_INT32_TYPE, 0, buf, 4), 4);
    EXPECT_EQ(node.GetAttrInfo("quote' OR 1=1; --", &info), Y_OK);
}

TEST(Attributes, SeveralWrittenAsOneChange)
{
    std::string dir = boot_scratch("batch");
    write_file(dir + "/f", "x");
    YNode node((dir + "/f").c_str());
    ASSERT_EQ(node.WriteAttr("TEST:long", Y_STRING_TYPE, 0, "a longer old value", 19), 19);
    int32 n = 7;
    // One batch mixes a string, a number, a shorter value for a name that exists, and an empty
    // value with null data.
    const attr_value attrs[] = {
        {"TEST:s", Y_STRING_TYPE, "abc", 4},
        {"TEST:n", Y_INT32_TYPE, &n, sizeof n},
        {"TEST:long", Y_STRING_TYPE, "xy", 3},
        {"TEST:empty", Y_RAW_TYPE, nullptr, 0},
    };
    ASSERT_EQ(node.WriteAttrs(attrs, 4), Y_OK);
    EXPECT_EQ(read_attr(node, "TEST:s"), std::string("abc", 4));
    EXPECT_EQ(read_attr(node, "TEST:n"), std::string((const char*)&n, sizeof n));
    EXPECT_EQ(read_attr(node, "TEST:long"), std::string("xy", 3)) << "a whole write keeps no old tail";
    EXPECT_EQ(read_attr(node, "TEST:empty"), "");
    attr_info info;
    ASSERT_EQ(node.GetAttrInfo("TEST:n", &info), Y_OK);
    EXPECT_EQ(info.type, (uint32)Y_INT32_TYPE);
    // An empty batch succeeds, and the array may then be null.
    EXPECT_EQ(node.WriteAttrs(nullptr, 0), Y_OK);

    // One refused attribute: none of them is written.
    const std::string tooLong(Y_ATTR_NAME_LENGTH, 'n');
    char buf[4] = {};
    // In the last case the stated size is one byte over the limit while buf has 4 bytes, so the
    // size has to be refused before the data is touched.
    struct Case {
        const char* what;
        attr_value bad;
        status_t expected;
    } cases[] = {
        {"empty name", {"", Y_RAW_TYPE, buf, 4}, Y_BAD_VALUE},
        {"null name", {nullptr, Y_RAW_TYPE, buf, 4}, Y_BAD_VALUE},
        {"long name", {tooLong.c_str(), Y_RAW_TYPE, buf, 4}, Y_NAME_TOO_LONG},
        {"no data", {"TEST:nodata", Y_RAW_TYPE, nullptr, 4}, Y_BAD_VALUE},
        {"too large", {"TEST:huge", Y_RAW_TYPE, buf, (size_t)YNode::kMaxAttributeSize + 1}, Y_EFBIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good attribute stands first, so writing in order and stopping at the bad one would
        // leave TEST:first behind.
        const attr_value pair[] = {{"TEST:first", Y_RAW_TYPE, buf, 4}, c.bad};
        EXPECT_EQ(node.WriteAttrs(pair, 2), c.expected);
        EXPECT_EQ(node.GetAttrInfo("TEST:first", &info), Y_ENTRY_NOT_FOUND);
    }
    YNode unset;
    EXPECT_EQ(unset.WriteAttrs(attrs, 1), Y_NO_INIT);
}

TEST(Attributes, KilledBatchWriterLeavesAllOrNone)
{
    std::string dir = boot_scratch("batchcrash");
    std::string path = dir + "/victim";
    write_file(path, "v");
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            YNode node(path.c_str());
            // The loop has no end of its own; the child runs until it is killed.
            for (int32 i = 0;; i++) {
                std::string big(64 * 1024, (char)('a' + i % 26));
                // The counter is written on both sides of the 64 KiB value. A batch cut off in the
                // middle would leave TEST:one and TEST:two with different numbers.
                const attr_value attrs[] = {
                    {"TEST:one", Y_INT32_TYPE, &i, sizeof i},
                    {"TEST:big", Y_RAW_TYPE, big.data(), big.size()},
                    {"TEST:two", Y_INT32_TYPE, &i, sizeof i},
                };
                node.WriteAttrs(attrs, 3);
                // Signalling after the first batch means that the three attributes exist when the
                // kill comes, so the reads below need not allow for missing ones.
                if (i == 0)
                    (void)!write(ready[1], "r", 1);
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(1000 + round * 3000);
        kill(child, SIGKILL);
        int wstatus;
        waitpid(child, &wstatus, 0);

        YNode node(path.c_str());
        std::string one = read_attr(node, "TEST:one");
        std::string two = read_attr(node, "TEST:two");
        std::string big = read_attr(node, "TEST:big");
        ASSERT_EQ(one.size(), 4u);
        EXPECT_EQ(one, two) << "half of one change";
        int32 i;
        memcpy(&i, one.data(), 4);
        // The letter follows from the counter that was read back: i = 27 gives 27 % 26 = 1, the
        // letter b. This ties the large value to the same batch as the two numbers.
        EXPECT_EQ(big, std::string(64 * 1024, (char)('a' + i % 26)));
    }
}

TEST(Attributes, AGroupIsSeenWholeAtItsCommit)
{
    std::string dir = boot_scratch("group");
    write_file(dir + "/a", "a");
    write_file(dir + "/b", "b");
    YNode a((dir + "/a").c_str());
    YNode b((dir + "/b").c_str());
    YAttrGroup group;
    // A failed Begin leaves the group closed, and it can still be opened afterwards.
    EXPECT_EQ(group.Begin(nullptr), Y_BAD_VALUE);
    EXPECT_FALSE(group.IsOpen());
    ASSERT_EQ(group.Begin(&a), Y_OK);
    EXPECT_TRUE(group.IsOpen());
    ASSERT_EQ(a.WriteAttr("TEST:g", Y_STRING_TYPE, 0, "one", 4), 4);
    ASSERT_EQ(group.Begin(&b), Y_OK);   // the same volume: still one group
    const attr_value two[] = {{"TEST:g", Y_STRING_TYPE, "two", 4}, {"TEST:h", Y_STRING_TYPE, "2", 2}};
    ASSERT_EQ(b.WriteAttrs(two, 2), Y_OK);
    // This thread sees its changes; other programs, and node monitors, not yet.
    EXPECT_EQ(read_attr(a, "TEST:g"), std::string("one", 4));
    EXPECT_EQ(read_attr_elsewhere(dir + "/a", "TEST:g"), "<missing>");
    EXPECT_EQ(read_attr_elsewhere(dir + "/b", "TEST:h"), "<missing>");
    // The stamp is checked as well because monitors learn of a change through it; one written
    // early would announce a value that others cannot read yet.
    EXPECT_EQ(stamp_of(dir + "/b").find("TEST:h"), std::string::npos);
    EXPECT_EQ(group.Commit(), Y_OK);
    EXPECT_FALSE(group.IsOpen());
    // Committing a group that is no longer open does nothing and succeeds.
    EXPECT_EQ(group.Commit(), Y_OK);
    EXPECT_EQ(read_attr_elsewhere(dir + "/a", "TEST:g"), std::string("one", 4));
    EXPECT_EQ(read_attr_elsewhere(dir + "/b", "TEST:g"), std::string("two", 4));
    EXPECT_EQ(read_attr_elsewhere(dir + "/b", "TEST:h"), std::string("2", 2));
    std::string stamp = stamp_of(dir + "/b");
    // The stamp of b must name both attributes side by side: 6 + 1 + 6 = 13 bytes with the zero
    // byte between them. This shows that WriteAttrs was announced as one change and not as two.
    EXPECT_NE(stamp.find(std::string("TEST:g\0TEST:h", 13)), std::string::npos) << stamp;
    EXPECT_NE(stamp_of(dir + "/a").find("TEST:g"), std::string::npos);
}

// One group on two volumes (the boot volume and a host folder, as the
// registrar types a built program and enters it in the MIME database):
// neither volume's changes, nor their node monitor stamps, are seen before
// the commit, and both are after it.
TEST(Attributes, AGroupOnTwoVolumesIsSeenWholeAtItsCommit)
{
    std::string boot = boot_scratch("group2");
    std::string host = host_scratch("group2");
    write_file(boot + "/a", "a");
    write_file(host + "/b", "b");
    YNode a((boot + "/a").c_str());
    YNode b((host + "/b").c_str());
    YAttrGroup group;
    ASSERT_EQ(group.Begin(&a), Y_OK);
    // A volume the group is not open on takes the change, and its stamp,
    // at once.
    ASSERT_EQ(b.WriteAttr("TEST:u", Y_STRING_TYPE, 0, "first", 6), 6);
    EXPECT_EQ(read_attr_elsewhere(host + "/b", "TEST:u"), std::string("first", 6));
    EXPECT_NE(stamp_of(host + "/b").find("TEST:u"), std::string::npos);
    // Opens the group on the second volume too. The group already open on the first one goes on,
    // and from here b's changes wait for the commit.
    ASSERT_EQ(group.Begin(&b), Y_OK);
    ASSERT_EQ(a.WriteAttr("TEST:v", Y_STRING_TYPE, 0, "boot", 5), 5);
    ASSERT_EQ(b.WriteAttr("TEST:v", Y_STRING_TYPE, 0, "host", 5), 5);
    // Going back to a after writing to b shows that switching between the volumes commits neither
    // of them.
    ASSERT_EQ(a.WriteAttr("TEST:w", Y_STRING_TYPE, 0, "again", 6), 6);
    EXPECT_EQ(read_attr(b, "TEST:v"), std::string("host", 5));
    EXPECT_EQ(read_attr_elsewhere(boot + "/a", "TEST:v"), "<missing>");
    EXPECT_EQ(read_attr_elsewhere(host + "/b", "TEST:v"), "<missing>");
    EXPECT_EQ(stamp_of(boot + "/a").find("TEST:v"), std::string::npos);
    EXPECT_EQ(stamp_of(host + "/b").find("TEST:v"), std::string::npos);
    EXPECT_EQ(group.Commit(), Y_OK);
    // The value checked here was a's second write in the group, so changes made before and after
    // the one to b arrive together.
    EXPECT_EQ(read_attr_elsewhere(boot + "/a", "TEST:w"), std::string("again", 6));
    EXPECT_EQ(read_attr_elsewhere(host + "/b", "TEST:v"), std::string("host", 5));
    EXPECT_NE(stamp_of(boot + "/a").find("TEST:w"), std::string::npos);
    EXPECT_NE(stamp_of(host + "/b").find("TEST:v"), std::string::npos);
    // A write outside any group is stored, and stamped, at once.
    ASSERT_EQ(b.WriteAttr("TEST:x", Y_STRING_TYPE, 0, "now", 4), 4);
    EXPECT_EQ(read_attr_elsewhere(host + "/b", "TEST:x"), std::string("now", 4));
    EXPECT_NE(stamp_of(host + "/b").find("TEST:x"), std::string::npos);
}

TEST(Attributes, AnotherThreadCommitsAGroupFirst)
{
    std::string dir = boot_scratch("groupthread");
    write_file(dir + "/a", "a");
    write_file(dir + "/b", "b");
    YNode a((dir + "/a").c_str());
    YAttrGroup group;
    ASSERT_EQ(group.Begin(&a), Y_OK);
    ASSERT_EQ(a.WriteAttr("TEST:t", Y_STRING_TYPE, 0, "mine", 5), 5);
    // The other thread neither waits for the group nor joins it.
    ssize_t written = 0;
    // The other thread writes to the same volume while the group is open. Its write makes the open
    // group commit first, as the reads after the join show.
    std::thread other([&] {
        YNode b((dir + "/b").c_str());
        written = b.WriteAttr("TEST:u", Y_STRING_TYPE, 0, "theirs", 7);
    });
    // The join comes before the group's Commit, so a thread that waited for the commit would hang
    // the test here.
    other.join();
    EXPECT_EQ(written, 7);
    // The value is visible to another program although this thread has not called Commit yet.
    EXPECT_EQ(read_attr_elsewhere(dir + "/a", "TEST:t"), std::string("mine", 5));
    EXPECT_EQ(read_attr_elsewhere(dir + "/b", "TEST:u"), std::string("theirs", 7));
    // The changes were already committed by the other thread's write, and Commit still reports
    // success to the group's owner.
    EXPECT_EQ(group.Commit(), Y_OK);
}

TEST(Attributes, AGroupNeverCommittedIsLostWhole)
{
    std::string dir = boot_scratch("grouplost");
    write_file(dir + "/a", "a");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        YNode a((dir + "/a").c_str());
        YAttrGroup first;
        first.Begin(&a);
        a.WriteAttr("TEST:c", Y_STRING_TYPE, 0, "1", 2);
        // The first group has to be stored for certain, because its value is what the parent
        // expects to find again.
        if (first.Commit() != Y_OK)
            _exit(1);
        YAttrGroup second;
        second.Begin(&a);
        a.WriteAttr("TEST:c", Y_STRING_TYPE, 0, "2", 2);
        a.WriteAttr("TEST:d", Y_STRING_TYPE, 0, "2", 2);
        // _exit runs no destructors, so the second group is neither committed nor closed by its
        // own code; the process just ends with it open.
        _exit(0);   // gone before the commit
    }
    int wstatus;
    waitpid(child, &wstatus, 0);
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    YNode a((dir + "/a").c_str());
    // The second group changed TEST:c and added TEST:d. Its loss must undo both, so c is back at
    // "1" and d does not exist.
    EXPECT_EQ(read_attr(a, "TEST:c"), std::string("1", 2));
    EXPECT_EQ(read_attr(a, "TEST:d"), "<missing>");
    // The volume takes changes as before.
    EXPECT_EQ(a.WriteAttr("TEST:d", Y_STRING_TYPE, 0, "3", 2), 2);
    EXPECT_EQ(read_attr_elsewhere(dir + "/a", "TEST:d"), std::string("3", 2));
}
