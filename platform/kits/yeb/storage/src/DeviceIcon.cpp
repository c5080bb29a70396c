// get_device_icon: the icon a device's driver publishes through its
// icon control.

#include "DriveSetup.h"
#include "FsInfo.h"

#include <ground/FileCalls.h>

#include <cerrno>
#include <fcntl.h>

status_t get_device_icon(const char* device, void* icon, int32 size)
{
    if (device == nullptr || icon == nullptr || (size != 16 && size != 32))
        return Y_BAD_VALUE;
    int fd = sys_open(device, O_RDONLY);
    if (fd < 0)
        return status_t(errno);
    // The request carries the caller's own pointer, so icon must have room for an image of the
    // size asked for.
    device_icon request {size, icon};
    status_t status = sys_ioctl(fd, DISK_GET_ICON, &request, sizeof request);
    sys_close(fd);
    // A positive answer from the control also counts as success, so callers see Y_OK or an error.
    return status < 0 ? status : Y_OK;
}
