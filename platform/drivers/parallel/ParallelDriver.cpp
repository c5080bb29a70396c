// The parallel ports "/dev/parallel/parallel1" and "parallel2": writes go
// to the port's capture file or to the simulated printer attached to it
// (see ParallelPort.h).

#include "ParallelPort.h"

#include "ground/DeviceDriver.h"
#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Serves the parallel port nodes through handles of two kinds. Open settles the sink once: with a
// "printer" setting it connects to that Unix socket and hands out a PrinterHandle, otherwise a
// CaptureHandle on the port's file. A setting changed later moves only later opens. Both handles
// keep the node's path, because every write asks the node's settings again through printer_state
// before it passes bytes on. Reads give end of file on either kind.
const char* kPorts[] = {"parallel1", "parallel2"};
const bigtime_t kDefaultTimeout = 5000000;

// The state of the printer at the port, asked at every write so that a
// printer switched off mid-job fails the next write.
status_t printer_state(const std::string& node)
{
    std::string state = device_setting(node, "printer-state", "ok");
    // Values other than "unplugged" and "error" count as ok, misspelt ones too.
    if (state == "unplugged")
        return status_from_errno(ENODEV);
    if (state == "error")
        return Y_IO_ERROR;
    return Y_OK;
}

class CaptureHandle : public DeviceHandle {
public:
    CaptureHandle(int fd, const std::string& node) : DeviceHandle(fd), fNode(node) {}
    bool WaitsInPoll() const override { return false; }
    ssize_t Read(off_t, void*, size_t) override { return 0; }
    ssize_t Write(off_t, const void* buffer, size_t size) override
    {
        status_t state = printer_state(fNode);
        if (state != Y_OK)
            return state;
        // A file may take fewer bytes than asked, so the loop goes on from the count reached. An
        // error after some progress returns that count, not the error: the caller must learn which
        // bytes are already in the file.
        size_t done = 0;
        while (done < size) {
            ssize_t wrote = write(fFD, static_cast<const char*>(buffer) + done, size - done);
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return done > 0 ? ssize_t(done) : status_from_errno(errno);
            }
            done += size_t(wrote);
        }
        return ssize_t(done);
    }

private:
    std::string fNode;
};

// A connection to the simulated printer. The socket's send buffer is small,
// so a printer that stops taking bytes stops the writer soon.
class PrinterHandle : public DeviceHandle {
public:
    PrinterHandle(int fd, const std::string& node) : DeviceHandle(fd), fNode(node) {}
    bool WaitsInPoll() const override { return false; }
    ssize_t Read(off_t, void*, size_t) override { return 0; }
    ssize_t Write(off_t, const void* buffer, size_t size) override
    {
        status_t state = printer_state(fNode);
        if (state != Y_OK)
            return state;
        // An unset or non-numeric setting reads as 0 and so gives the default; "300000" gives 0.3
        // s. It is read at every write, so a change reaches handles already open.
        bigtime_t timeout = atoll(device_setting(fNode, "timeout", "").c_str());
        if (timeout <= 0)
            timeout = kDefaultTimeout;
        const bigtime_t deadline = system_time() + timeout;
        size_t done = 0;
        while (done < size) {
            // MSG_DONTWAIT makes a full socket return EAGAIN instead of blocking past the
            // deadline. MSG_NOSIGNAL turns a vanished printer into an EPIPE error, where SIGPIPE
            // would by default end the process.
            ssize_t sent = send(fFD, static_cast<const char*>(buffer) + done, size - done,
                MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) {
                done += size_t(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return done > 0 ? ssize_t(done) : status_from_errno(errno);
            bigtime_t left = deadline - system_time();
            if (left <= 0)
                break;   // the printer took no more in time: a short write
            struct pollfd p = {fFD, POLLOUT, 0};
            // Microseconds become milliseconds, plus 1 so that the last fraction still sleeps: 500
            // left gives 1 ms, not a busy loop at 0. The cap of 100 ms bounds how late a changed
            // printer-state is noticed: 300000 left would give 301, so 100 is used.
            poll(&p, 1, int(std::min<bigtime_t>(left / 1000 + 1, 100)));
            // A state that turns bad during the wait ends the write with the count so far; the
            // next write reports the error itself.
            if (printer_state(fNode) != Y_OK)
                break;
        }
        return ssize_t(done);
    }

private:
    std::string fNode;
};

class ParallelDriver : public DeviceDriver {
public:
    const char* Name() const override { return "parallel"; }
    std::vector<std::string> Paths() const override { return {PARALLEL_FOLDER}; }
    void Publish() override
    {
        for (const char* port : kPorts)
            publish_device_node(std::string(PARALLEL_FOLDER) + "/" + port);
    }
    status_t Open(const std::string& path, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        std::string port;
        for (const char* name : kPorts)
            if (path == std::string(PARALLEL_FOLDER) + "/" + name)
                port = name;
        if (port.empty())
            return Y_ENTRY_NOT_FOUND;
        std::string socketPath = device_setting(path, "printer");
        if (!socketPath.empty())
            return OpenPrinter(path, socketPath, handle);
        std::string folder = map_system_path(PARALLEL_CAPTURE_FOLDER);
        // The result is not looked at: an existing folder is the usual case, and a folder that
        // cannot be made shows as the failing open below.
        mkdir(folder.c_str(), 0755);
        // O_APPEND keeps earlier jobs and puts each write at the end of the file, also with
        // several handles open. The caller's open mode plays no part.
        int fd = open((folder + "/" + port).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return status_from_errno(errno);
        handle->reset(new CaptureHandle(fd, path));
        return Y_OK;
    }
    std::vector<std::pair<std::string, std::string>> Describe(const std::string& path) override
    {
        std::string printer = device_setting(path, "printer");
        return {{"sink", printer.empty() ? "capture" : "printer"},
            {"printer-state", device_setting(path, "printer-state", "ok")}};
    }

private:
    status_t OpenPrinter(const std::string& node, const std::string& socketPath, std::unique_ptr<DeviceHandle>* handle)
    {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return status_from_errno(errno);
        int size = 4096;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The path needs room for its closing zero, hence >=. The strcpy below relies on this
        // check.
        if (socketPath.size() >= sizeof(address.sun_path)) {
            close(fd);
            return Y_NAME_TOO_LONG;
        }
        strcpy(address.sun_path, socketPath.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            // The printer program is gone: the cable leads nowhere.
            close(fd);
            return status_from_errno(ENODEV);
        }
        handle->reset(new PrinterHandle(fd, node));
        return Y_OK;
    }
};

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    static ParallelDriver driver;
    return &driver;
}
