// The shared event log.

#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>
#include <testing/TestRoot.h>

#include "installer/LogFile.h"

using namespace installer;

namespace {

// Every call empties the folder, so entries left by an earlier run or by the previous pass of a
// loop can't reach the counts. The check is an EXPECT because the ASSERT macros need a function
// that returns void.
std::string Folder(const std::string& name)
{
    std::string path = verdan_test::system_path("/boot/home/" + name);
    EXPECT_EQ(system(("rm -rf " + path + " && mkdir -p " + path).c_str()), 0);
    return path;
}

// The message is built without a timestamp. AddEntry puts one into the caller's own message, which
// the first test checks before it reads anything back.
YMessage Entry(int32 kind, const std::string& name, const std::string& line)
{
    YMessage m((uint32)kind);
    m.AddString("pkgname", name);
    m.AddString("strings", line);
    return m;
}

}   // namespace

TEST(LogFile, EntriesComeBackInOrderWithATimestamp)
{
    LogFile log;
    log.SetDirectory(Folder("log1"));
    for (int i = 0; i < 3; i++) {
        YMessage m = Entry(kLogInstalled, "Pkg" + std::to_string(i), "Version: 1");
        ASSERT_EQ(log.AddEntry(&m), 0);
        std::string stamp;
        EXPECT_EQ(m.FindString("timestamp", &stamp), Y_OK);
    }
    // A second LogFile does the reading, so what it returns comes from the file and not from the
    // writer's state. Its folder is Path() cut at the last slash.
    LogFile reader;
    reader.SetDirectory(log.Path().substr(0, log.Path().rfind('/')));
    for (int i = 0; i < 3; i++) {
        auto m = reader.NextEntry();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->what, (uint32)kLogInstalled);
        std::string name, stamp;
        ASSERT_EQ(m->FindString("pkgname", &name), Y_OK);
        EXPECT_EQ(name, "Pkg" + std::to_string(i));
        ASSERT_EQ(m->FindString("timestamp", &stamp), Y_OK);
        EXPECT_FALSE(stamp.empty());
    }
    EXPECT_EQ(reader.NextEntry(), nullptr);
    struct stat st;
    ASSERT_EQ(stat(log.Path().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LogFile, TwoProcessesAppendingLoseNoRecord)
{
    std::string folder = Folder("log2");
    constexpr int kPerProcess = 300;
    pid_t children[2];
    // Each child writes lines of 100 to 399 bytes, so the two processes keep appending records of
    // different sizes. A record written over or into another would then upset the reading of what
    // follows it.
    for (int c = 0; c < 2; c++) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            LogFile log;
            log.SetDirectory(folder);
            for (int i = 0; i < kPerProcess; i++) {
                YMessage m = Entry(kLogDownloaded, "p" + std::to_string(c),
                    std::string(100 + i, 'a' + c));
                // A child reports failure only through its exit status, since a gtest failure
                // recorded there would stay in its own memory. _exit also keeps it from running
                // the exit handlers and flushing the stdio buffers it shares by copy with the
                // parent.
                if (log.AddEntry(&m) != 0)
                    _exit(1);
            }
            _exit(0);
        }
    }
    // Both children must have ended before the reading starts, or the reader could meet the end of
    // the log while records are still to come.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    LogFile reader;
    reader.SetDirectory(folder);
    int counts[2] = {0, 0};
    // Reading ends at the first null, which a damaged record gives as well as the end of the file.
    // A lost record and a garbled one therefore both show up as a count below 300.
    while (auto m = reader.NextEntry()) {
        std::string name;
        ASSERT_EQ(m->FindString("pkgname", &name), Y_OK);
        counts[name == "p1" ? 1 : 0]++;
    }
    EXPECT_EQ(counts[0], kPerProcess);
    EXPECT_EQ(counts[1], kPerProcess);
}

TEST(LogFile, DamagedTailsEndTheReading)
{
    struct Case {
        std::string name;
        // The sizes are passed explicitly because a zero byte would end a plain C string. Lengths
        // are little-endian and signed: 40 00 00 00 is 64, FF FF FF 7F is 2147483647 and four FF
        // bytes are -1. The last case has a correct length of 4, so only its content is wrong.
        std::string tail;
    } cases[] = {
        {"short length", std::string("\x10\x00", 2)},
        {"truncated record", std::string("\x40\x00\x00\x00", 4) + "abc"},
        {"length past the end", std::string("\xFF\xFF\xFF\x7F", 4) + "abc"},
        {"negative length", std::string("\xFF\xFF\xFF\xFF", 4) + "abc"},
        {"zero length", std::string("\x00\x00\x00\x00", 4)},
        {"not a message", std::string("\x04\x00\x00\x00", 4) + "junk"},
    };
    for (const Case& c : cases) {
        LogFile log;
        log.SetDirectory(Folder("log3"));
        YMessage first = Entry(kLogRegistered, "One", "Registration Successful");
        ASSERT_EQ(log.AddEntry(&first), 0);
        // The temporary stream closes at the end of the statement, so the tail is in the file
        // before the next entry is appended behind it.
        std::ofstream(log.Path(), std::ios::app | std::ios::binary) << c.tail;
        YMessage after = Entry(kLogRegistered, "Two", "Registration Successful");
        ASSERT_EQ(log.AddEntry(&after), 0);
        LogFile reader;
        reader.SetDirectory(log.Path().substr(0, log.Path().rfind('/')));
        EXPECT_NE(reader.NextEntry(), nullptr) << c.name;
        // The entry "Two" was added successfully but lies behind the damage, and the reader
        // doesn't search for a later record to resume from.
        EXPECT_EQ(reader.NextEntry(), nullptr) << c.name;
    }
}

TEST(LogFile, MissingFileAndFolder)
{
    LogFile log;
    log.SetDirectory(verdan_test::system_path("/boot/home/no/such/folder"));
    // A missing log reads like an empty one, while adding to it reports the failure.
    EXPECT_EQ(log.NextEntry(), nullptr);
    YMessage m = Entry(kLogInstalled, "X", "Installation aborted!");
    EXPECT_EQ(log.AddEntry(&m), -1);
}

TEST(LogFile, KindTexts)
{
    EXPECT_EQ(LogFile::EntryText(kLogInstalled, "Thing"), "Installed package Thing.");
    EXPECT_EQ(LogFile::EntryText(kLogPellamLaunched, "x"), "Pellam was launched");
    EXPECT_EQ(LogFile::EntryText(kLogUpdateSearched, "Y"), "Searched for an update for Y");
    EXPECT_EQ(LogFile::EntryText(14, "x"), "");
    EXPECT_EQ(LogFile::EntryText(-1, "x"), "");
    // The full text would be 18 + 600 + 1 = 619 bytes and is cut to 511.
    EXPECT_EQ(LogFile::EntryText(kLogInstalled, std::string(600, 'n').c_str()).size(), 511u);
    // A long name of letters is cut between them: "Installed package " is
    // 18 bytes, so the 511th byte is the first of a two-byte letter.
    std::string letters;
    for (int i = 0; i < 300; i++)
        letters += "\xC3\xA9";
    // Of the 511 bytes, 18 go to the prefix and 493 are left. That is 246 whole letters, or 492
    // bytes, and the odd byte is dropped, giving 510 in all.
    EXPECT_EQ(LogFile::EntryText(kLogInstalled, letters.c_str()), "Installed package " + letters.substr(0, 492));
    EXPECT_EQ(LogFile::KindBit(kLogRegistered), 32);
    EXPECT_EQ(LogFile::KindBit(14), 0);
    // A package name is text, never a format.
    EXPECT_EQ(LogFile::EntryText(kLogInstalled, "%s%n"), "Installed package %s%n.");
}
