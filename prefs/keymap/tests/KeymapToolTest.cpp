// The keymap tool as a person runs it, against the display server of a
// fresh machine: its options, exit statuses and messages (standard output
// and standard error apart), the Key_map file it writes, and the map in
// force the display server takes from it.

#include "KeyMapFile.h"

#include "InterfaceDefs.h"

#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace verdan_test;
using namespace keymap;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class KeymapToolTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(fServices.StartDisplay(), Y_OK);
        std::string settings = system_path("/boot/home/config/settings");
        run_command("mkdir -p '" + settings + "' && rm -f '" + settings + "/Key_map'");
        fMapPath = settings + "/Key_map";
    }

    // Runs keymap with the arguments (shell words) and, when given, a text
    // on standard input.
    ToolRun Keymap(const std::string& arguments, const std::string& input = "")
    {
        std::string in = root_path() + "/keymap.in";
        std::ofstream(in, std::ios::trunc) << input;
        std::string out = root_path() + "/keymap.out", err = root_path() + "/keymap.err";
        ToolRun run;
        run_command("(" + bin_path("keymap") + " " + arguments + " <'" + in + "' >'" + out + "' 2>'" + err + "')",
            &run.status);
        run.out = read_file(out);
        run.err = read_file(err);
        return run;
    }

    // What key 0x3c types without modifiers in the map in force.
    static std::string InForce(uint32 key = 0x3c)
    {
        key_map* map = nullptr;
        char* keys = nullptr;
        get_key_map(&map, &keys);
        std::string text(keys + map->normal_map[key] + 1, uint8(keys[map->normal_map[key]]));
        free(map);
        free(keys);
        return text;
    }

    std::string WriteText(const std::string& name, const std::string& text)
    {
        std::string path = root_path() + "/" + name;
        std::ofstream(path, std::ios::trunc) << text;
        return path;
    }

    Services fServices;
    std::string fMapPath;
};

const char kUsage[] = "usage: KEYMAP -d  # dump key map to standard output\n"
                      "       KEYMAP -l  # load key map from standard input\n"
                      "       KEYMAP -r  # restore system default key map\n";

std::string Usage()
{
    std::string usage = kUsage;
    std::string name = bin_path("keymap");
    for (size_t at; (at = usage.find("KEYMAP")) != std::string::npos;)
        usage.replace(at, 6, name);
    return usage;
}

const char kQ[] = "Key 0x3c = 'q' 'Q' 0x11 'q' 'Q' 'Q' 'q' 'Q' 'q'\n";

}   // namespace

TEST_F(KeymapToolTest, WithoutALoadItPrintsTheUsage)
{
    for (const char* arguments : {"", "-n", "-x -n"}) {
        SCOPED_TRACE(arguments);
        ToolRun run = Keymap(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, Usage());
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(KeymapToolTest, DumpPrintsTheMapInForceOrAFile)
{
    ToolRun run = Keymap("-d");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("#keymap\n", 0), 0u);
    EXPECT_NE(run.out.find("\nKey 0x3c = 'a'      'A'      0x01     "), std::string::npos);
    EXPECT_EQ(run.err, "");

    // A file: the tool's own dump loaded with -n makes one.
    ASSERT_EQ(Keymap("-l -n", kQ).status, 0);
    EXPECT_EQ(InForce(), "a");
    run = Keymap("-d '" + fMapPath + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\nKey 0x3c = 'q'      'Q'      0x11     "), std::string::npos);

    std::string missing = root_path() + "/no-such-map";
    run = Keymap("-d '" + missing + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, missing + ": No such file or directory\nproblem reading file " + missing + "\n");
    EXPECT_EQ(run.out, "");

    // A corrupt file: a string offset past its block (refused, a mend), and
    // a length word cut short.
    std::string bytes = read_file(fMapPath);
    std::string corrupt = bytes;
    corrupt[4 * (910 + 0x3c)] = char(0x7f);   // shift_map[0x3c], big-endian high byte
    std::string path = root_path() + "/corrupt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << corrupt;
    run = Keymap("-d '" + path + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "file [" + path + "] is corrupt\nproblem reading file " + path + "\n");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, kRecordSize + 3);
    run = Keymap("-d '" + path + "'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "read 3/4 bytes\n");
    EXPECT_EQ(run.err, "file [" + path + "] is corrupt\nproblem reading file " + path + "\n");
}

TEST_F(KeymapToolTest, LoadWritesTheMapAndTellsTheDisplayServer)
{
    // From standard input, after an option the tool does not know.
    ToolRun run = Keymap("-x -l", kQ);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Key map loaded.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(wait_until([] { return InForce() == "q"; }, 20000000));
    std::string written = read_file(fMapPath);
    ASSERT_GE(written.size(), kHeaderSize);
    // Big-endian, version 3.
    EXPECT_EQ(written.substr(0, 4), std::string("\0\0\0\3", 4));
    EXPECT_FALSE(std::ifstream(fMapPath + ".tmp").good());
    // Keys the text never named are as they were.
    EXPECT_EQ(InForce(0x3d), "s");

    // From a file, not telling the server: the file changes, the map in force does not.
    std::string text = WriteText("w.keymap", "Key 0x3c = 'w' 'W' 0x17 'w' 'W' 'W' 'w' 'W' 'w'\n");
    run = Keymap("-l -n '" + text + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Key map loaded.\n");
    EXPECT_NE(read_file(fMapPath), written);
    EXPECT_EQ(InForce(), "q");

    // A file that cannot be opened.
    run = Keymap("-l '" + root_path() + "/none'");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "unable to open " + root_path() + "/none\n");

    // "-l" then "-d" dumps, loading nothing.
    run = Keymap("-l -d", "Key 0x3c = 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z' 'z'\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\nKey 0x3c = 'q' "), std::string::npos);
}

TEST_F(KeymapToolTest, ATextWithBadLinesIsNotSaved)
{
    ASSERT_EQ(Keymap("-l", kQ).status, 0);
    std::string before = read_file(fMapPath);
    ToolRun run = Keymap("-l", "Bogus = 1\nKey 0x3c = 'z'\n# fine\nKey 0x3d = 'y' 'y' 'y' 'y' 'y' 'y' 'y' 'y' 'y'\nVersion 3\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "Unknown variable: Bogus\nerror on line 1: Bogus = 1\n"
                       "error on line 2: Key 0x3c = 'z'\n"
                       "equal sign not found:  3\nerror on line 5: Version 3\n"
                       "errors in file, not saved\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(fMapPath), before);
    EXPECT_EQ(InForce(0x3d), "s");
}

TEST_F(KeymapToolTest, RestoreRemovesTheMapFileAndTellsTheServer)
{
    // With no Key_map at all.
    ToolRun run = Keymap("-r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "System default key map restored.\n");

    ASSERT_EQ(Keymap("-l", kQ).status, 0);
    ASSERT_TRUE(wait_until([] { return InForce() == "q"; }, 20000000));
    run = Keymap("-r -l");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "System default key map restored.\n");
    EXPECT_FALSE(std::ifstream(fMapPath).good());
    EXPECT_TRUE(wait_until([] { return InForce() == "a"; }, 20000000));
}

// The locks a loaded map asks for are switched on when the display server
// takes it, and Num Lock turns the keypad's digits on.
TEST_F(KeymapToolTest, LoadedLockSettingsSwitchTheLocksOn)
{
    EXPECT_EQ(modifiers() & (Y_CAPS_LOCK | Y_NUM_LOCK | Y_SCROLL_LOCK), 0u);
    ASSERT_EQ(Keymap("-l", "LockSettings = NumLock CapsLock\n").status, 0);
    EXPECT_TRUE(wait_until([] { return (modifiers() & (Y_CAPS_LOCK | Y_NUM_LOCK)) == (Y_CAPS_LOCK | Y_NUM_LOCK); },
        20000000));
    EXPECT_EQ(modifiers() & Y_SCROLL_LOCK, 0u);
    ASSERT_EQ(Keymap("-r").status, 0);
    EXPECT_TRUE(wait_until([] { return (modifiers() & (Y_CAPS_LOCK | Y_NUM_LOCK)) == 0; }, 20000000));
}

// Two loads at once (two shells, or a shell and a script) each leave the
// file whole and say so: the map file is one of the two, never a mixture,
// and neither load is told its map was not saved. Each load reads its text
// from a pipe the test holds open; when both have read it all, both pipes
// close at once, so the two write the file at the same moment.
TEST_F(KeymapToolTest, TwoLoadsAtOnceLeaveOneWholeMap)
{
    // The second map has strings of its own, so its file is the longer.
    const std::string texts[2] = {kQ,
        "Key 0x3c = 'xyzzy1' 'xyzzy2' 0x11 'xyzzy3' 'xyzzy4' 'xyzzy5' 'xyzzy6' 'xyzzy7' 'xyzzy8'\n"
        "Key 0x3d = 'plugh1' 'plugh2' 0x13 'plugh3' 'plugh4' 'plugh5' 'plugh6' 'plugh7' 'plugh8'\n"};
    // The file each load writes alone.
    std::string alone[2];
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(Keymap("-l -n", texts[i]).status, 0);
        alone[i] = read_file(fMapPath);
    }
    ASSERT_NE(alone[0].size(), alone[1].size());
    const std::string dir = root_path() + "/two-loads";
    run_command("mkdir -p '" + dir + "'");
    constexpr int kRounds = 30;
    for (int round = 0; round < kRounds; round++) {
        SCOPED_TRACE(round);
        int pipes[2];
        for (int i = 0; i < 2; i++) {
            std::string n = dir + "/" + std::to_string(i);
            run_command("rm -f '" + n + ".fifo' '" + n + ".status'");
            ASSERT_EQ(mkfifo((n + ".fifo").c_str(), 0600), 0);
            // Read and write, so neither this open nor the tool's waits.
            pipes[i] = open((n + ".fifo").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(pipes[i], 0);
            ASSERT_EQ(write(pipes[i], texts[i].data(), texts[i].size()), (ssize_t)texts[i].size());
            run_command("(" + bin_path("keymap") + " -l -n <'" + n + ".fifo' >'" + n + ".out' 2>&1; echo $? >'"
                + n + ".status') >/dev/null 2>&1 &");
        }
        // Both have read their text and wait for its end.
        EXPECT_TRUE(wait_until([&] {
            for (int fd : pipes) {
                int unread = -1;
                if (ioctl(fd, FIONREAD, &unread) != 0 || unread != 0)
                    return false;
            }
            return true;
        }, 60000000));
        close(pipes[0]);
        close(pipes[1]);
        for (int i = 0; i < 2; i++) {
            std::string n = dir + "/" + std::to_string(i);
            EXPECT_TRUE(wait_until([&] { return read_file(n + ".status").size() > 0; }, 60000000));
            EXPECT_EQ(read_file(n + ".status"), "0\n") << read_file(n + ".out");
        }
        std::string written = read_file(fMapPath);
        EXPECT_TRUE(written == alone[0] || written == alone[1]) << written.size() << " bytes";
        if (HasFailure())
            break;
    }
}
