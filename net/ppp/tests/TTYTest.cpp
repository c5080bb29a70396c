// The serial line of the ppp add-on on a port of the simulated machine:
// bytes both ways, read time-outs, data rates, the masked raw logs and
// failing reads.

#include "TTY.h"

#include "ground/DeviceDriver.h"
#include "ground/FindDirectory.h"
#include "ground/Kernel.h"

#include <testing/TestRoot.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace verdan_test;

namespace {

// The far end of a port: the host pty the machine wires it to.
int open_far_end(const std::string& port)
{
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process. A failed
    // open comes back as a negative descriptor, which both tests assert on.
    int fd = open((hardware_state_folder() + "/ports/" + port).c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
        termios t;
        tcgetattr(fd, &t);
        // Raw mode hands bytes on unchanged and at once. With the usual terminal settings the "\r"
        // that ends the login would be read as "\n", and input would wait for a whole line.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

}   // namespace

TEST(TTYTest, BytesTimeOutsRatesAndLogs)
{
    TTY tty;
    ASSERT_EQ(tty.Open("/dev/ports/serial1", 4800), 0);
    // Asking for 4800 is expected to leave the port at 9600, while 115200 and 2400 map to codes of
    // their own.
    EXPECT_EQ(tty.Port().DataRate(), Y_9600_BPS);
    EXPECT_EQ(TTY::RateCode(115200), Y_115200_BPS);
    EXPECT_EQ(TTY::RateCode(2400), Y_2400_BPS);
    int far = open_far_end("serial1");
    ASSERT_GE(far, 0) << "no far end for serial1";
    tty.SetDebug(1);
    const char login[] = "user secret\r";
    // "user " takes 5 bytes, so offset 5 and length 6 cover "secret"; with the "\r" that makes 12.
    // The far end must still get the plain bytes, and only the log shows six asterisks.
    ASSERT_EQ(tty.WriteSecret(login, 12, 5, 6), 12);
    char got[32] = {};
    size_t have = 0;
    ASSERT_TRUE(wait_until([&] {
        // The bytes may come in pieces, so they are gathered behind one another. The last byte of
        // the buffer is never filled and stays the zero that ends the string.
        ssize_t n = read(far, got + have, sizeof got - have - 1);
        if (n > 0)
            have += (size_t)n;
        return have >= 12;
    }, 10000000));
    EXPECT_STREQ(got, login);
    ASSERT_EQ(write(far, "reply", 5), 5);
    tty.SetReadTimeout(5);
    char in[16] = {};
    ssize_t n = tty.Read(in, sizeof in);
    ASSERT_GT(n, 0);
    // A read may return fewer than the 5 bytes sent, so only as much of "reply" as arrived is
    // compared.
    EXPECT_EQ(std::string(in, (size_t)n), std::string("reply").substr(0, (size_t)n));
    // Silence: a 2-second time-out gives 0 after about 2 seconds.
    tty.SetReadTimeout(2);
    char drain[16];
    // Takes what the first read left of "reply"; a leftover byte would end the timed read below at
    // once.
    while (tty.Read(drain, sizeof drain) > 0) {
    }
    bigtime_t start = system_time();
    EXPECT_EQ(tty.Read(in, sizeof in), 0);
    // The clock counts microseconds: 1.9 seconds leaves a little slack below the 2 asked for.
    EXPECT_GE(system_time() - start, 1900000);
    std::string logs;
    find_directory(Y_COMMON_LOG_DIRECTORY, &logs, false);
    EXPECT_EQ(read_file(logs + "/ppp-write.log"), "user ******\r");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // log begins with "re".
    EXPECT_EQ(read_file(logs + "/ppp-read.log").rfind("re", 0), 0u);
    tty.Close();
    EXPECT_EQ(tty.Write("x", 1), -1);
    close(far);
}

TEST(TTYTest, FailingPortReadsLeaveTheBytesForTheNextRead)
{
    TTY tty;
    ASSERT_EQ(tty.Open("/dev/ports/serial1", 9600), 0);
    int far = open_far_end("serial1");
    ASSERT_GE(far, 0) << "no far end for serial1";
    tty.SetReadTimeout(10);
    int status = -1;
    run_command(bin_path("hwctl") + " set /dev/ports/serial1 read_error 2", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(write(far, "abc", 3), 3);
    char in[16] = {};
    // The count of 2 covers exactly these two reads. Neither may swallow "abc", which the loop
    // below then collects.
    EXPECT_LT(tty.Read(in, sizeof in), 0);
    EXPECT_LT(tty.Read(in, sizeof in), 0);
    std::string got;
    while (got.size() < 3) {
        ssize_t n = tty.Read(in, sizeof in);
        ASSERT_GT(n, 0) << got;
        got.append(in, (size_t)n);
    }
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(run_command(bin_path("hwctl") + " get /dev/ports/serial1 read_error"), "\n") << "the count is used up";
    // "on" fails every read until it is cleared.
    run_command(bin_path("hwctl") + " set /dev/ports/serial1 read_error on", &status);
    ASSERT_EQ(write(far, "d", 1), 1);
    // Three failures in a row are one more than the counted case above allowed.
    for (int i = 0; i < 3; i++)
        EXPECT_LT(tty.Read(in, sizeof in), 0);
    run_command(bin_path("hwctl") + " set /dev/ports/serial1 read_error ''", &status);
    EXPECT_EQ(tty.Read(in, sizeof in), 1);
    EXPECT_EQ(in[0], 'd');
    close(far);
}
