// The parallel ports: their nodes, the capture file, and the simulated
// printer that takes part of a write, stalls, fails or is unplugged.

#include <testing/TestRoot.h>

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>

using namespace verdan_test;

namespace {

// Drives the ports through the system's file calls, and changes their settings with the hwctl
// program while descriptors are open. The plain tests run with no printer attached and look at the
// capture files; those on PrinterFixture start a parallel-printer on the first port and compare
// what it printed. Bytes accepted by a write may still sit in the socket, so the printer's output
// is waited for. The exact comparisons need capture files that start out empty for each test.
const char* kPort = "/dev/parallel/parallel1";

// A failed assertion here leaves only this helper; the calling test runs on, marked as failed.
void hwctl(const std::string& arguments)
{
    int status = -1;
    std::string output = run_command(bin_path("hwctl") + " " + arguments, &status);
    ASSERT_EQ(status, 0) << output;
}

class PrinterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fOutput = root_path() + "/printed";
        fPrinter = start_team(bin_path("parallel-printer"), {"parallel1", fOutput});
        ASSERT_GE(fPrinter, 0);
        // The printer sets "printer" only after its socket listens, so from here on an open can
        // connect. Opening earlier would reach the capture file instead.
        ASSERT_TRUE(wait_until([] { return !device_setting(kPort, "printer").empty(); }, 20000000));
    }
    void TearDown() override
    {
        if (fPrinter >= 0)
            stop_team(fPrinter);
    }
    std::string fOutput;
    team_id fPrinter = -1;
};

}   // namespace

TEST(ParallelPortTest, NodesAndCaptureFile)
{
    std::set<std::string> names;
    DIR* folder = sys_opendir("/dev/parallel");
    ASSERT_NE(folder, nullptr);
    while (dirent* entry = sys_readdir(folder))
        if (entry->d_name[0] != '.')
            names.insert(entry->d_name);
    sys_closedir(folder);
    EXPECT_EQ(names, (std::set<std::string> {"parallel1", "parallel2"}));
    EXPECT_LT(sys_open("/dev/parallel/parallel3", O_RDWR), 0);

    // Writes are appended to the port's capture file, each port its own.
    for (const char* text : {"first ", "second"}) {
        // Opening anew for each text shows that appending holds across opens and not just within
        // one descriptor.
        int fd = sys_open(kPort, O_RDWR);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(sys_write(fd, text, strlen(text)), ssize_t(strlen(text)));
        sys_close(fd);
    }
    int fd = sys_open("/dev/parallel/parallel2", O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_write(fd, "other", 5), 5);
    sys_close(fd);
    EXPECT_EQ(read_file(system_path("/var/parallel/parallel1")), "first second");
    EXPECT_EQ(read_file(system_path("/var/parallel/parallel2")), "other");
}

TEST(ParallelPortTest, PrinterStateFailsWrites)
{
    // The descriptor is opened before the state changes, which proves that the state is asked at
    // each write and not at open. The single "x" at the end shows that the failed writes left
    // nothing behind.
    int fd = sys_open(kPort, O_RDWR);
    ASSERT_GE(fd, 0);
    hwctl(std::string("set ") + kPort + " printer-state error");
    EXPECT_EQ(sys_write(fd, "x", 1), -1);
    hwctl(std::string("set ") + kPort + " printer-state unplugged");
    EXPECT_EQ(sys_write(fd, "x", 1), -1);
    hwctl(std::string("set ") + kPort + " printer-state ok");
    EXPECT_EQ(sys_write(fd, "x", 1), 1);
    sys_close(fd);
    EXPECT_EQ(read_file(system_path("/var/parallel/parallel1")), "x");
}

TEST_F(PrinterFixture, PrinterTakesEverything)
{
    // Far more than the socket buffers and the printer's 65536-byte buffer hold, so the write must
    // wait and resume many times. The pattern runs through all 256 byte values before it repeats,
    // zero included, so lost or swapped bytes show up.
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = char(i * 7);
    int fd = sys_open(kPort, O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_write(fd, data.data(), data.size()), ssize_t(data.size()));
    sys_close(fd);
    EXPECT_TRUE(wait_until([&] { return read_file(fOutput).size() == data.size(); }, 20000000));
    EXPECT_TRUE(read_file(fOutput) == data);
    // Nothing went to the capture file meanwhile.
    EXPECT_TRUE(read_file(system_path("/var/parallel/parallel1")).empty());
}

TEST_F(PrinterFixture, PartialTakeAndStallGiveShortWrites)
{
    // 0.3 s instead of the default 5 s, as writes here are meant to run into the time-out.
    hwctl(std::string("set ") + kPort + " timeout 300000");
    hwctl(std::string("set ") + kPort + " printer-take 1000");
    std::string data(200000, 'p');
    int fd = sys_open(kPort, O_RDWR);
    ASSERT_GE(fd, 0);
    ssize_t wrote = sys_write(fd, data.data(), data.size());
    // The printer took its 1000 bytes; the socket holds a little more.
    EXPECT_GE(wrote, 1000);
    EXPECT_LT(wrote, 100000);
    EXPECT_TRUE(wait_until([&] { return read_file(fOutput).size() == 1000; }, 20000000));
    // Stalled: a write takes nothing more after the time-out.
    hwctl(std::string("set ") + kPort + " printer-take \"\"");
    // Between the two settings the printer has no limit and may empty the socket. The second write
    // can then fill it again, so its count has only an upper bound.
    hwctl(std::string("set ") + kPort + " printer-stall 1");
    snooze(200000);
    ssize_t more = sys_write(fd, data.data(), data.size());
    EXPECT_LT(more, 100000);
    // Going on again: everything written arrives, in order.
    hwctl(std::string("set ") + kPort + " printer-stall 0");
    // Short writes count with the bytes they accepted, a failed one with none. If the writes gave
    // 9000 and 500, "end" must start at offset 9500.
    size_t total = size_t(wrote) + size_t(std::max<ssize_t>(more, 0));
    EXPECT_EQ(sys_write(fd, "end", 3), 3);
    sys_close(fd);
    EXPECT_TRUE(wait_until([&] { return read_file(fOutput).size() == total + 3; }, 20000000))
        << read_file(fOutput).size() << " of " << total + 3;
    EXPECT_EQ(read_file(fOutput).substr(total), "end");
}

TEST_F(PrinterFixture, UnpluggedPrinterFailsAndDetachedPortCaptures)
{
    hwctl(std::string("set ") + kPort + " printer-state unplugged");
    // The open succeeds although the printer is unplugged: Open does not ask printer-state, only
    // the write does.
    int fd = sys_open(kPort, O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_LT(sys_write(fd, "lost", 4), 0);
    sys_close(fd);
    hwctl(std::string("set ") + kPort + " printer-state ok");
    stop_team(fPrinter);
    // Keeps TearDown from stopping the same team twice.
    fPrinter = -1;
    // A printer killed without detaching leaves its socket: the port fails.
    if (!device_setting(kPort, "printer").empty()) {
        EXPECT_LT(sys_open(kPort, O_RDWR), 0);
        hwctl(std::string("set ") + kPort + " printer \"\"");
    }
    fd = sys_open(kPort, O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_write(fd, "kept", 4), 4);
    sys_close(fd);
    EXPECT_EQ(read_file(system_path("/var/parallel/parallel1")), "kept");
    // The state is asked before anything is sent, so "lost" never reached the printer.
    EXPECT_TRUE(read_file(fOutput).empty());
}
