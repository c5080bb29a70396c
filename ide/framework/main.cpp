// Tavik: the Quenwick development environment.

#include "IDEApp.h"

#include "VSettingsStore.h"

#include <cstdio>
#include <malloc.h>
#include <new>

namespace {

void OutOfMemory()
{
    struct mallinfo2 info = mallinfo2();
    std::printf("Tavik Out of Memory!!, heap size = %d\n", int(info.arena + info.hblkhd));
    std::fflush(stdout);
    throw -108;
}

} // namespace

int main()
{
    std::set_new_handler(OutOfMemory);
    int result = 0;
    IDEApp* app = nullptr;
    try {
        app = new IDEApp();
        app->Run();
    } catch (...) {
        // Out of memory (or another failure) ends the run, but not as a success.
        result = 1;
    }
    delete app;
    VSettingsStore::Close();
    return result;
}
