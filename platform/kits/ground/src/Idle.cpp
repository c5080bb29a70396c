// The time of the last input, kept in the system root as the monotonic
// system_time() of that moment (8 bytes, little-endian), so that every team
// reads the same clock. The display server writes it at most twice a
// second; readers may see it up to half a second late.

#include "ground/Idle.h"

#include "ground/Kernel.h"
#include "ground/SystemRoot.h"

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

constexpr bigtime_t kWriteInterval = 500000;

std::string input_file()
{
    const std::string& root = system_root();
    return root.empty() ? std::string() : root + "/.kernel/last_input";
}

std::mutex sLock;
int sFile = -1;               // guarded by sLock
bigtime_t sLastWritten = 0;   // guarded by sLock

}   // namespace

void note_user_input()
{
    bigtime_t now = system_time();
    std::lock_guard lock(sLock);
    if (sFile >= 0 && now - sLastWritten < kWriteInterval)
        return;
    if (sFile < 0) {
        std::string path = input_file();
        if (path.empty())
            return;
        sFile = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (sFile < 0)
            return;
    }
    uint8 bytes[8];
    for (int i = 0; i < 8; i++)
        bytes[i] = (uint8)((uint64)now >> (8 * i));
    if (pwrite(sFile, bytes, sizeof(bytes), 0) == (ssize_t)sizeof(bytes))
        sLastWritten = now;
}

bigtime_t idle_time()
{
    bigtime_t now = system_time();
    std::string path = input_file();
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return now;
    uint8 bytes[8];
    ssize_t got = pread(fd, bytes, sizeof(bytes), 0);
    close(fd);
    if (got != (ssize_t)sizeof(bytes))
        return now;
    uint64 last = 0;
    for (int i = 0; i < 8; i++)
        last |= (uint64)bytes[i] << (8 * i);
    if ((bigtime_t)last > now)
        return 0;
    return now - (bigtime_t)last;
}
