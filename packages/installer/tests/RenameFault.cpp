// A fault for the tests, loaded with LD_PRELOAD into pkginstall: renaming a
// freshly patched file onto its item's name fails, as on a full or broken
// disk, while every other rename works.

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

extern "C" int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath, unsigned int flags)
{
    using Rename = int (*)(int, const char*, int, const char*, unsigned int);
    static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    const char* leaf = strrchr(oldPath, '/');
    if (strncmp(leaf != nullptr ? leaf + 1 : oldPath, "patchedfile_0", 13) == 0) {
        errno = EIO;
        return -1;
    }
    return real(oldFolder, oldPath, newFolder, newPath, flags);
}
