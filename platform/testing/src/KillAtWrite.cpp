// A fault for the tests, loaded with LD_PRELOAD into a program
// (verdan_kill_at_write.so): the program is killed as it begins writing a
// file whose name holds the text of VERDAN_KILL_AT_WRITE (with write or
// pwrite), as when it is killed or the machine stops while it saves that
// file.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

// Kills the program when fd is a file whose name holds the text asked for.
// With VERDAN_KILL_AT_WRITE_NUMBER n, at the n-th such write (from 1), and
// with VERDAN_KILL_AT_WRITE_ARMED_BY a path, only writes made once that path
// exists are counted: a kill in the middle of a series of writes.
void kill_if_named(int fd)
{
    static const char* name = getenv("VERDAN_KILL_AT_WRITE");
    static const char* armedBy = getenv("VERDAN_KILL_AT_WRITE_ARMED_BY");
    static const long number = getenv("VERDAN_KILL_AT_WRITE_NUMBER") != nullptr
        ? strtol(getenv("VERDAN_KILL_AT_WRITE_NUMBER"), nullptr, 10) : 1;
    static std::atomic<long> counted {0};
    char path[4096];
    ssize_t n = name != nullptr && name[0] != '\0'
        ? readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1)
        : -1;
    if (n <= 0)
        return;
    path[n] = '\0';
    const char* leaf = strrchr(path, '/');
    if (strstr(leaf != nullptr ? leaf + 1 : path, name) == nullptr)
        return;
    if (armedBy != nullptr && armedBy[0] != '\0' && access(armedBy, F_OK) != 0)
        return;
    if (counted.fetch_add(1) + 1 >= number)
        raise(SIGKILL);
}

} // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    kill_if_named(fd);
    return real(fd, buffer, size);
}

// Writes at an offset too (the attribute store's database writes so).
extern "C" ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
    static Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite"));
    kill_if_named(fd);
    return real(fd, buffer, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset)
{
    using Pwrite = ssize_t (*)(int, const void*, size_t, off64_t);
    static Pwrite real = reinterpret_cast<Pwrite>(dlsym(RTLD_NEXT, "pwrite64"));
    kill_if_named(fd);
    return real(fd, buffer, size, offset);
}
