/*
 * A flag records the stop, and an eventfd polled beside the caller's descriptor ends waits already
 * under way.
 */
#include "ServerStop.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace netserver {

namespace {

std::atomic<bool> gStopping {false};

// Made before any carrier starts; readable for good once stopping.
int stop_event()
{
    static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

}   // namespace

void begin_stopping()
{
    const int event = stop_event();
    // Set before the write below, so a reader woken by the event finds the flag true.
    if (gStopping.exchange(true) || event < 0)
        return;
    const uint64_t one = 1;
    (void)!write(event, &one, sizeof one);
}

bool stopping()
{
    return gStopping.load();
}

ssize_t read_unless_stopped(int fd, void* buffer, size_t size)
{
    pollfd waits[2] = {{fd, POLLIN, 0}, {stop_event(), POLLIN, 0}};
    for (;;) {
        if (gStopping.load()) {
            errno = ECANCELED;
            return -1;
        }
        // Without an eventfd only `fd` is polled, and the flag is seen only between waits.
        int r = poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        // Data ready on `fd` at the same moment stays unread.
        if (waits[1].revents != 0)
            continue;   // stopping: said above
        ssize_t n = read(fd, buffer, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return n;
    }
}

}   // namespace netserver
