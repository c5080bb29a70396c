// Device routing: what each path reaches, the platform's errno values,
// select on device descriptors and a close that ends a blocked read.

#include "ground/DeviceDriver.h"
#include "ground/FileCalls.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <testing/TestRoot.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/select.h>
#include <thread>
#include <unistd.h>

using namespace verdan_test;

namespace {

// A stream device of this team: "/dev/test/pipe" reads what the test writes
// into the far end of a pipe.
class PipeDriver : public DeviceDriver {
public:
    const char* Name() const override { return "test pipe"; }
    // This is a prefix: the driver is asked for the paths below it and sorts them out in Open.
    std::vector<std::string> Paths() const override { return {"/dev/test"}; }
    // The count lets a test see whether a folder open led to a publish or not.
    void Publish() override
    {
        publishCount++;
        publish_device_node("/dev/test/pipe");
    }
    // Every successful open makes a new pipe. The read end goes to the handle and the write end to
    // farEnd, replacing the previous value, so a test closes its far end before another open.
    status_t Open(const std::string& path, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        if (path != "/dev/test/pipe")
            return Y_ENTRY_NOT_FOUND;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return status_from_errno(errno);
        farEnd = ends[1];
        handle->reset(new DeviceHandle(ends[0]));
        return Y_OK;
    }
    std::atomic<int> publishCount{0};
    // The test that opened the device owns this end and closes it with plain close; closing the
    // device does not touch it.
    int farEnd = -1;
};

// The static makes registration happen once per process, at first use. The driver is never
// deleted, so the tests share one object and its publishCount carries over from test to test.
PipeDriver& pipe_driver()
{
    static PipeDriver* driver = [] {
        auto* d = new PipeDriver;
        register_device_driver(d);
        return d;
    }();
    return *driver;
}

// Going through sys_opendir matters, since a folder open is also what carries out pending
// republish requests. A folder that cannot be opened gives an empty set, so a caller's count check
// fails cleanly.
std::set<std::string> folder_names(const char* path)
{
    std::set<std::string> names;
    DIR* folder = sys_opendir(path);
    if (folder == nullptr)
        return names;
    while (struct dirent* entry = sys_readdir(folder)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    }
    sys_closedir(folder);
    return names;
}

}   // namespace

TEST(DeviceRouting, SystemPathsMapIntoTheRootAndHostPathsStay)
{
    ASSERT_EQ(sys_mkdir("/boot/home/routing"), 0);
    int fd = sys_open("/boot/home/routing/note", O_RDWR | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_write(fd, "hello", 5), 5);
    // The write left the position at 5; without the seek the read would start at the end and
    // return 0.
    EXPECT_EQ(sys_lseek(fd, 0, SEEK_SET), 0);
    char buffer[8] = {};
    EXPECT_EQ(sys_read(fd, buffer, sizeof(buffer)), 5);
    EXPECT_EQ(sys_close(fd), 0);
    // Reading the same file through its host path shows that the system path was mapped below the
    // root.
    EXPECT_EQ(read_file(system_path("/boot/home/routing/note")), "hello");

    // A host path outside the system's prefixes is the host's own file.
    std::string host = root_path() + "/../" + "routing-host-" + std::to_string(getpid());
    fd = sys_open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_write(fd, "x", 1), 1);
    sys_close(fd);
    EXPECT_EQ(read_file(host), "x");
    unlink(host.c_str());

    // Climbing out of "/dev" stays inside the root.
    EXPECT_EQ(sys_open("/dev/../../etc/passwd", O_RDONLY), -1);
    // A host normally has /etc/passwd, so "not found" shows that the path was resolved inside the
    // root and did not reach the host's file.
    EXPECT_EQ(errno, Y_ENTRY_NOT_FOUND);
}

TEST(DeviceRouting, NodesAreEntriesOfTheRootsDevFolder)
{
    std::set<std::string> names = folder_names("/dev");
    EXPECT_TRUE(names.count("null"));
    EXPECT_TRUE(names.count("zero"));
    struct stat info;
    ASSERT_EQ(stat(system_path("/dev/zero").c_str(), &info), 0);   // a real entry
    ASSERT_EQ(sys_stat("/dev/zero", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    ASSERT_EQ(sys_stat("/dev", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(DeviceRouting, NullAndZeroDevices)
{
    int zero = sys_open("/dev/zero", O_RDONLY);
    ASSERT_GE(zero, 0);
    EXPECT_TRUE(sys_is_device(zero));
    char buffer[16];
    // The filler is not zero, so the zeros found afterwards must come from the read.
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(sys_read(zero, buffer, sizeof(buffer)), 16);
    EXPECT_EQ(std::string(buffer, 16), std::string(16, '\0'));
    EXPECT_EQ(sys_close(zero), 0);

    int null = sys_open("/dev/null", O_RDWR);
    ASSERT_GE(null, 0);
    EXPECT_EQ(sys_write(null, "abc", 3), 3);
    // The null device takes whatever is written but reads as end of file at once.
    EXPECT_EQ(sys_read(null, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(sys_close(null), 0);
}

TEST(DeviceRouting, ErrnoValuesAreThePlatforms)
{
    int null = sys_open("/dev/null", O_RDWR);
    ASSERT_GE(null, 0);
    // This file must exist before the table runs: the O_EXCL case needs it present, and "folder of
    // a file" uses it as a path component.
    int plain = sys_open("/boot/routing-plain", O_RDWR | O_CREAT);
    ASSERT_GE(plain, 0);
    // Each call has to come out as -1 with the given errno. sys_ioctl returns the error status
    // itself, so its two cases turn the expected status into -1 and anything else into 0. The
    // number 1 << 20 stands for a descriptor that is not open.
    struct Case {
        const char* what;
        std::function<long()> call;
        int32 error;
    } cases[] = {
        {"missing node", [] { return long(sys_open("/dev/nothing/here", O_RDONLY)); }, Y_ENTRY_NOT_FOUND},
        {"missing file", [] { return long(sys_open("/boot/no/such/file", O_RDONLY)); }, Y_ENTRY_NOT_FOUND},
        {"existing with O_EXCL",
            [] { return long(sys_open("/boot/routing-plain", O_RDWR | O_CREAT | O_EXCL)); }, Y_FILE_EXISTS},
        {"read of a closed number", [] { char c; return long(sys_read(1 << 20, &c, 1)); }, Y_FILE_ERROR},
        {"close of a closed number", [] { return long(sys_close(1 << 20)); }, Y_FILE_ERROR},
        {"unknown control", [null] { return long(sys_ioctl(null, 12345, nullptr, 0)) == Y_BAD_VALUE ? -1 : 0; },
            Y_BAD_VALUE},
        {"control of a plain file", [plain] { return sys_ioctl(plain, 7, nullptr, 0) == Y_ENOTTY ? -1L : 0L; },
            Y_ENOTTY},
        {"seek on a stream", [null] { return long(sys_lseek(null, 0, SEEK_SET)); }, Y_ESPIPE},
        {"folder in /dev", [] { return long(sys_mkdir("/dev/mine")); }, Y_NOT_ALLOWED},
        {"removing a node", [] { return long(sys_unlink("/dev/null")); }, Y_NOT_ALLOWED},
        {"unknown fcntl", [null] { return long(sys_fcntl(null, 0x4000, 0)); }, Y_BAD_VALUE},
        {"folder of a file", [] { return long(sys_open("/boot/routing-plain/x", O_RDONLY)); }, Y_NOT_A_DIRECTORY},
    };
    for (const Case& c : cases) {
        // Clearing errno keeps a value left by the previous case from passing for this one.
        errno = 0;
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what << ": errno " << std::hex << errno;
    }
    sys_close(plain);
    sys_close(null);
}

TEST(DeviceRouting, FcntlUsesThePlatformsNumbers)
{
    int fd = sys_open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sys_fcntl(fd, Y_F_GETFD), Y_FD_CLOEXEC);   // close-on-exec by default
    EXPECT_EQ(sys_fcntl(fd, Y_F_SETFD, 0), 0);
    EXPECT_EQ(sys_fcntl(fd, Y_F_GETFD), 0);
    // The host's own fcntl on the same number confirms that the flag changed on the real
    // descriptor, not just in the platform's answer.
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(sys_fcntl(fd, Y_F_SETFD, Y_FD_CLOEXEC), 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    // The argument is the lowest number allowed for the copy, so any result from 10 up is right.
    int copy = sys_fcntl(fd, Y_F_DUPFD, 10);
    ASSERT_GE(copy, 10);
    EXPECT_TRUE(sys_is_device(copy));
    EXPECT_EQ(sys_close(fd), 0);
    char c;
    EXPECT_EQ(sys_read(copy, &c, 1), 0);   // the copy still reaches the device
    EXPECT_EQ(sys_close(copy), 0);
}

TEST(DeviceRouting, SelectAndNonBlockingReadsOnADevice)
{
    PipeDriver& driver = pipe_driver();
    int fd = sys_open("/dev/test/pipe", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(sys_fcntl(fd, Y_F_SETFL, Y_O_NONBLOCK), 0);
    EXPECT_EQ(sys_fcntl(fd, Y_F_GETFL) & Y_O_NONBLOCK, Y_O_NONBLOCK);
    char buffer[8];
    // The pipe is empty but its far end is still open, so a non-blocking read reports "would
    // block" and not end of file.
    EXPECT_EQ(sys_read(fd, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(errno, Y_WOULD_BLOCK);

    ASSERT_EQ(write(driver.farEnd, "ping", 4), 4);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    // The 30 seconds are only an upper limit; the data is already in the pipe, so select should
    // return at once.
    struct timeval limit = {30, 0};
    // This is the host's select, which works because the device descriptor is a real one backed by
    // the pipe.
    EXPECT_EQ(select(fd + 1, &readable, nullptr, nullptr, &limit), 1);
    EXPECT_EQ(sys_read(fd, buffer, sizeof(buffer)), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    sys_close(fd);
    close(driver.farEnd);
}

TEST(DeviceRouting, CloseEndsABlockedRead)
{
    PipeDriver& driver = pipe_driver();
    int fd = sys_open("/dev/test/pipe", O_RDONLY);
    ASSERT_GE(fd, 0);
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    ssize_t result = 0;
    int error = 0;
    std::thread reader([&] {
        started = true;
        char c;
        result = sys_read(fd, &c, 1);
        // errno belongs to the thread, so the reader has to save its own value before the main
        // thread can compare it.
        error = errno;
        // Set last, so that result and error are already stored when the main thread sees it.
        done = true;
    });
    ASSERT_TRUE(wait_until([&] { return started.load(); }, 10000000));
    snooze(20000);   // most likely inside the read by now; either way it must end
    // Nothing has been written and the far end is open, so the read has no way to finish yet.
    EXPECT_FALSE(done.load());
    EXPECT_EQ(sys_close(fd), 0);
    EXPECT_TRUE(wait_until([&] { return done.load(); }, 30000000));
    reader.join();
    EXPECT_EQ(result, -1);
    // The result is the same as for a number that was never open, which also holds if the close
    // came before the read began.
    EXPECT_EQ(error, Y_FILE_ERROR);
    EXPECT_FALSE(sys_is_device(fd));
    // The far end stays open until here; closing it sooner would end the read with end of file and
    // prove nothing about sys_close.
    close(driver.farEnd);
}

TEST(DeviceRouting, RepublishRequestReachesTheDriversAtTheNextFolderOpen)
{
    PipeDriver& driver = pipe_driver();
    // This first open uses up requests still pending, such as one left by the driver's
    // registration, so that the count taken next is steady.
    folder_names("/dev");
    int before = driver.publishCount;
    folder_names("/dev");
    EXPECT_EQ(driver.publishCount, before);   // nothing asked for
    request_device_republish();
    EXPECT_TRUE(folder_names("/dev/test").count("pipe"));
    // One request leads to exactly one more publish, made by the folder open just above.
    EXPECT_EQ(driver.publishCount, before + 1);
}
