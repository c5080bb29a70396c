// "/dev/null" and "/dev/zero": reads give end of file or zeros, writes are
// taken and dropped.

#include "ground/DeviceDriver.h"

#include <cstring>
#include <sys/eventfd.h>

namespace {

class SinkHandle : public DeviceHandle {
public:
    SinkHandle(int fd, bool zero) : DeviceHandle(fd), fZero(zero) {}
    ssize_t Read(off_t, void* buffer, size_t size) override
    {
        if (!fZero)
            return 0;
        memset(buffer, 0, size);
        return ssize_t(size);
    }
    ssize_t Write(off_t, const void*, size_t size) override { return ssize_t(size); }

private:
    bool fZero;
};

class MiscDriver : public DeviceDriver {
public:
    const char* Name() const override { return "misc"; }
    std::vector<std::string> Paths() const override { return {"/dev/null", "/dev/zero"}; }
    void Publish() override
    {
        publish_device_node("/dev/null");
        publish_device_node("/dev/zero");
    }
    status_t Open(const std::string& path, int, std::unique_ptr<DeviceHandle>* handle) override
    {
        if (path != "/dev/null" && path != "/dev/zero")
            return Y_ENTRY_NOT_FOUND;
        // An eventfd that is always writable gives select and poll a
        // descriptor that reports ready, as these devices always are.
        int fd = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            return status_from_errno(errno);
        handle->reset(new SinkHandle(fd, path == "/dev/zero"));
        return Y_OK;
    }
};

}   // namespace

extern "C" DeviceDriver* verdan_device_driver()
{
    static MiscDriver driver;
    return &driver;
}
