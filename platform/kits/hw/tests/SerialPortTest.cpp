// Serial ports over host ptys: bytes both ways through socat at each rate,
// the line signals, time-outs, the port table of "/dev/serconfig".

#include "hw/SerialPort.h"

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace verdan_test;

namespace {

// The host path of the port's other side, for example ".hw/ports/serial1" under the test root. The
// port's line state is read from the same path with ".lines" added.
std::string far_end(const std::string& port)
{
    return root_path() + "/.hw/ports/" + port;
}

// socat between the port's far end and a pair of pipes of the test.
class Socat {
public:
    explicit Socat(const std::string& farEnd)
    {
        if (access("/usr/bin/socat", X_OK) != 0) {
            ADD_FAILURE() << "socat is missing (install the package socat)";
            return;
        }
        int toChild[2], fromChild[2];
        // Close-on-exec keeps the original pipe ends out of socat. Otherwise it would hold the
        // writing end of its own input and see no end of file when the test closes its side.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        fPid = fork();
        if (fPid == 0) {
            // The copies made by dup2 don't carry the close-on-exec flag, so standard input and
            // output stay open across execl.
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            std::string address = farEnd + ",rawer";
            execl("/usr/bin/socat", "socat", "-b65536", address.c_str(), "STDIO", (char*)nullptr);
            // Reached only when execl fails. _exit skips the exit handlers and buffers inherited
            // from the test process.
            _exit(127);
        }
        // The parent drops the child's ends; while it held the writing one, read could not report
        // the end of file after socat has gone.
        close(toChild[0]);
        close(fromChild[1]);
        fIn = toChild[1];
        fOut = fromChild[0];
    }
    ~Socat()
    {
        if (fIn >= 0)
            close(fIn);
        if (fOut >= 0)
            close(fOut);
        if (fPid > 0) {
            // Killing alone would leave a zombie, so the child is also collected. The check above
            // skips this when no child was started, as kill with -1 would signal other processes.
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    // A short write counts as a failure; the bytes are not sent again.
    bool Send(const std::string& bytes) { return write(fIn, bytes.data(), bytes.size()) == ssize_t(bytes.size()); }
    // Reads exactly `count` bytes, at most 30 seconds.
    std::string Receive(size_t count)
    {
        std::string got;
        bigtime_t end = system_time() + 30000000;
        while (got.size() < count && system_time() < end) {
            // Polls for at most a second at a time, so the overall limit is looked at again even
            // when nothing arrives.
            struct pollfd p = {fOut, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                continue;
            char buffer[4096];
            // Asks for no more than is still missing: with 256 wanted and 200 read, at most 56.
            // Later bytes stay in the pipe for the next call.
            ssize_t n = read(fOut, buffer, std::min(sizeof(buffer), count - got.size()));
            // End of file or an error ends the wait early; the caller then sees a string shorter
            // than it asked for.
            if (n <= 0)
                break;
            got.append(buffer, size_t(n));
        }
        return got;
    }

private:
    pid_t fPid = -1;
    int fIn = -1;
    int fOut = -1;
};

// Each byte value once, 0 to 255. This takes in zero, carriage return and the XON and XOFF
// characters, which a line that isn't raw would change or swallow.
std::string all_bytes()
{
    std::string bytes;
    for (int i = 0; i < 256; i++)
        bytes += char(i);
    return bytes;
}

// Reads from the port until `count` bytes came, at most 30 seconds.
std::string receive_from(YSerialPort& port, size_t count)
{
    // Replaces the port's time-out and leaves it at one second. A read that runs out gives 0,
    // which appends nothing, and the loop goes on to its own limit.
    port.SetTimeout(1000000);
    std::string got;
    bigtime_t end = system_time() + 30000000;
    while (got.size() < count && system_time() < end) {
        char buffer[512];
        ssize_t n = port.Read(buffer, std::min(sizeof(buffer), count - got.size()));
        if (n < 0)
            break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// Writes the port table as 50 entries of 4 bytes: two 16-bit numbers, low byte first, the first
// being the port's base. {0x2F8, 3} becomes F8 02 03 00, and entries not given stay zero.
void write_table(const std::vector<std::pair<uint16, uint16>>& entries)
{
    unsigned char table[200] = {};
    for (size_t i = 0; i < entries.size(); i++) {
        table[i * 4] = entries[i].first & 0xFF;
        table[i * 4 + 1] = entries[i].first >> 8;
        table[i * 4 + 2] = entries[i].second & 0xFF;
        table[i * 4 + 3] = entries[i].second >> 8;
    }
    int fd = sys_open("/dev/serconfig", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_write(fd, table, sizeof(table)), 200);
    EXPECT_EQ(sys_close(fd), 0);
    // The ports show anew when "/dev" is next opened.
    int dev = sys_open("/dev", O_RDONLY);
    ASSERT_GE(dev, 0);
    sys_close(dev);
}

std::vector<std::string> port_names()
{
    // A new object for each call, because an object lists the ports once and would not notice a
    // changed table. The loop ends at the first index that is refused.
    YSerialPort port;
    std::vector<std::string> names;
    char name[32];
    for (int32 i = 0; port.GetDeviceName(i, name, sizeof(name)) == Y_OK; i++)
        names.push_back(name);
    return names;
}

}   // namespace

TEST(SerialPort, ListsTheMachinesPorts)
{
    YSerialPort port;
    EXPECT_EQ(port.CountDevices(), 2);
    char name[32];
    ASSERT_EQ(port.GetDeviceName(0, name, sizeof(name)), Y_OK);
    EXPECT_STREQ(name, "serial1");
    ASSERT_EQ(port.GetDeviceName(1, name, sizeof(name)), Y_OK);
    EXPECT_STREQ(name, "serial2");
    EXPECT_EQ(port.GetDeviceName(2, name, sizeof(name)), Y_BAD_INDEX);
    EXPECT_EQ(port.GetDeviceName(-1, name, sizeof(name)), Y_BAD_INDEX);
    EXPECT_EQ(port.GetDeviceName(0, name, 7), Y_NAME_TOO_LONG);   // no room for the zero
    EXPECT_EQ(port.GetDeviceName(0, name, 8), Y_OK);
}

TEST(SerialPort, BytesBothWaysAtEachRateThroughSocat)
{
    YSerialPort port;
    ASSERT_GE(port.Open("serial1"), 0);
    // Started after Open, since the far end exists only while the port is open.
    Socat socat(far_end("serial1"));
    // One byte through first: socat has then set up its end of the line.
    ASSERT_EQ(port.Write("!", 1), 1);
    ASSERT_EQ(socat.Receive(1), "!");
    // Pairs the port's rate code with the host's constant and with the text expected in the lines
    // file, so each rate is checked from both sides.
    const struct {
        data_rate code;
        speed_t host;
        const char* text;
    } rates[] = {
        {Y_1200_BPS, B1200, "1200"}, {Y_2400_BPS, B2400, "2400"}, {Y_9600_BPS, B9600, "9600"},
        {Y_19200_BPS, B19200, "19200"}, {Y_38400_BPS, B38400, "38400"}, {Y_57600_BPS, B57600, "57600"},
        {Y_115200_BPS, B115200, "115200"}, {Y_230400_BPS, B230400, "230400"},
    };
    std::string bytes = all_bytes();
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.text);
        ASSERT_EQ(port.SetDataRate(rate.code), Y_OK);
        EXPECT_EQ(port.DataRate(), rate.code);
        // The far end's line runs at the rate.
        int far = open(far_end("serial1").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(far, 0);
        struct termios line;
        ASSERT_EQ(tcgetattr(far, &line), 0);
        EXPECT_EQ(cfgetospeed(&line), rate.host);
        // Closed before any data moves, leaving socat as the reader of the far end.
        close(far);
        // The newline is part of the search, so a longer number that begins with the same digits
        // doesn't match.
        EXPECT_NE(read_file(far_end("serial1") + ".lines").find(std::string("rate=") + rate.text + "\n"),
            std::string::npos);

        EXPECT_EQ(port.Write(bytes.data(), bytes.size()), ssize_t(bytes.size()));
        EXPECT_EQ(socat.Receive(bytes.size()), bytes);
        ASSERT_TRUE(socat.Send(bytes));
        EXPECT_EQ(receive_from(port, bytes.size()), bytes);
    }
    // The highest code in data_rate is 19, so 40 names no rate.
    EXPECT_EQ(port.SetDataRate(data_rate(40)), Y_BAD_VALUE);
}

TEST(SerialPort, OneOpenerAtATimeAndTheFarEndGoesWithTheClose)
{
    YSerialPort first;
    ASSERT_GE(first.Open("serial2"), 0);
    struct stat info;
    // lstat looks at the entry itself without following a link, so the check is about the name
    // being there, not what it leads to.
    EXPECT_EQ(lstat(far_end("serial2").c_str(), &info), 0);
    YSerialPort second;
    EXPECT_EQ(second.Open("serial2"), Y_BUSY);
    first.Close();
    EXPECT_NE(lstat(far_end("serial2").c_str(), &info), 0);
    // Shows two things at once: the port is free after the Close, and a full path is accepted as a
    // name.
    EXPECT_GE(second.Open("/dev/ports/serial2"), 0);
    YSerialPort missing;
    EXPECT_EQ(missing.Open("serial9"), Y_ENTRY_NOT_FOUND);
}

TEST(SerialPort, DtrAndCarrier)
{
    YSerialPort port;
    ASSERT_GE(port.Open("serial1"), 0);
    EXPECT_TRUE(port.IsDCD());
    EXPECT_TRUE(port.IsCTS());
    // The test has not touched DTR yet; Open raised it.
    EXPECT_NE(read_file(far_end("serial1") + ".lines").find("dtr=1\n"), std::string::npos);
    ASSERT_EQ(port.SetDTR(false), Y_OK);
    EXPECT_NE(read_file(far_end("serial1") + ".lines").find("dtr=0\n"), std::string::npos);

    // The carrier drops and comes back, as hwctl sets it.
    ASSERT_EQ(set_device_setting("/dev/ports/serial1", "carrier", "0"), Y_OK);
    EXPECT_FALSE(port.IsDCD());
    ASSERT_EQ(set_device_setting("/dev/ports/serial1", "carrier", "1"), Y_OK);
    EXPECT_TRUE(port.IsDCD());
}

TEST(SerialPort, TimeOutsWaitingInputAndNonBlockingReads)
{
    YSerialPort port;
    ASSERT_GE(port.Open("serial1"), 0);
    Socat socat(far_end("serial1"));
    char buffer[16];
    // 100 ms, so the two calls that must run out don't hold up the test.
    ASSERT_EQ(port.SetTimeout(100000), Y_OK);
    EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);   // the time-out ran out
    EXPECT_EQ(port.WaitForInput(), 0);
    port.SetBlocking(false);
    EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);

    ASSERT_TRUE(socat.Send("hello"));
    port.SetBlocking(true);
    ASSERT_EQ(port.SetTimeout(30000000), Y_OK);
    ssize_t waiting = port.WaitForInput();
    // The five bytes may arrive in pieces, so only some input is certain here. The loop below
    // waits for all five, which lets the single Read after it return the whole word.
    EXPECT_GT(waiting, 0);
    ASSERT_TRUE(wait_until([&] {
        int32 count = 0;
        return port.NumCharsAvailable(&count) == Y_OK && count == 5;
    }, 30000000));
    EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
}

TEST(SerialPort, CloseInAnotherThreadEndsABlockedRead)
{
    YSerialPort port;
    ASSERT_GE(port.Open("serial1"), 0);
    std::atomic<bool> done{false};
    // Starts at a value the test does not expect, so a result that was not set can't pass.
    ssize_t result = 1;
    std::thread reader([&] {
        char c;
        result = port.Read(&c, 1);
        done = true;
    });
    // Gives the reader time to enter its wait, which has no limit with the default time-out; only
    // the Close can end it.
    snooze(20000);
    port.Close();
    EXPECT_TRUE(wait_until([&] { return done.load(); }, 30000000));
    // The join comes before result is read. It is a plain variable, and the join makes the
    // reader's write visible here.
    reader.join();
    EXPECT_EQ(result, Y_FILE_ERROR);
}

TEST(SerialPort, PortTableRepublishesThePorts)
{
    // An entry's place in the table gives the port its number, whatever its base: the third entry
    // is serial3 even when the second has no port. Entries without a UART use up a number but show
    // no name.
    struct Case {
        const char* what;
        std::vector<std::pair<uint16, uint16>> table;
        std::vector<std::string> ports;
    } cases[] = {
        {"both built-in ports swapped", {{0x2F8, 3}, {0x3F8, 4}}, {"serial1", "serial2"}},
        {"an absent port keeps the numbers", {{0x2F8, 3}, {0xABBA, 0}, {0x3F8, 4}}, {"serial1", "serial3"}},
        {"no devices", {{0xABBA, 0}}, {}},
        {"a base without a UART", {{0x3E8, 5}, {0x3F8, 4}}, {"serial2"}},
        {"the default table", {{0x3F8, 4}, {0x2F8, 3}}, {"serial1", "serial2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_table(c.table);
        EXPECT_EQ(port_names(), c.ports);
    }
    // The table reads back as written.
    write_table({{0x2F8, 3}, {0xABBA, 0}, {0x3F8, 4}});
    int fd = sys_open("/dev/serconfig", O_RDONLY);
    ASSERT_GE(fd, 0);
    unsigned char table[200];
    EXPECT_EQ(sys_read(fd, table, sizeof(table)), 200);
    sys_close(fd);
    // Entry 0 starts with 0x2F8, stored as F8 02. Entry 1 begins at byte 4 with 0xABBA, stored as
    // BA AB. Byte 10 is the second number of entry 2, and byte 12 begins the first unused entry.
    EXPECT_EQ(table[0], 0xF8);
    EXPECT_EQ(table[1], 0x02);
    EXPECT_EQ(table[4], 0xBA);
    EXPECT_EQ(table[5], 0xAB);
    EXPECT_EQ(table[10], 4);
    EXPECT_EQ(table[12], 0);
    // The port named by the table opens at the UART's base.
    YSerialPort port;
    EXPECT_GE(port.Open("serial3"), 0);
    // The second entry is the absent one, so its name does not exist although serial3 does.
    EXPECT_EQ(YSerialPort().Open("serial2"), Y_ENTRY_NOT_FOUND);
}
