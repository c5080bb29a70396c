// A fault for the tests, loaded with LD_PRELOAD into pkginstall: the program
// is killed part way through writing the data of a file whose name holds
// "stop-here", as when it is killed or the machine stops during an install.

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

void StopWhenHalfWritten(int fd, off_t position)
{
    if (position < 65536)
        return;
    char path[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    const char* leaf = strrchr(path, '/');
    if (strstr(leaf != nullptr ? leaf + 1 : path, "stop-here") != nullptr)
        raise(SIGKILL);
}

}   // namespace

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t size, off_t position)
{
    using Write = ssize_t (*)(int, const void*, size_t, off_t);
    static Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pwrite"));
    StopWhenHalfWritten(fd, position);
    return real(fd, buffer, size, position);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t position)
{
    using Write = ssize_t (*)(int, const void*, size_t, off_t);
    static Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pwrite64"));
    StopWhenHalfWritten(fd, position);
    return real(fd, buffer, size, position);
}
