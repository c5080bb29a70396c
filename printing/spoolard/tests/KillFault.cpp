// A fault for the tests, loaded with LD_PRELOAD into Spoolard: the server is
// killed as it begins writing a file whose name holds "printer_data", as
// when the machine stops while the current printer is saved.

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

extern "C" ssize_t write(int fd, const void* buffer, size_t size)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    char path[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1);
    if (n > 0) {
        path[n] = '\0';
        const char* leaf = strrchr(path, '/');
        if (strstr(leaf != nullptr ? leaf + 1 : path, "printer_data") != nullptr)
            raise(SIGKILL);
    }
    return real(fd, buffer, size);
}
