#include "Kaleidoscope.h"

#include "Screen.h"
#include "ground/Kernel.h"

#include <cstdio>

int main()
{
    if (!YScreen().IsValid()) {
        fprintf(stderr, "Kaleidoscope: no display server is running; run it in the system (verdan Kaleidoscope)\n");
        return 1;
    }
    Kaleidoscope* app = new Kaleidoscope;
    app->Run();
    // Let the drawing looper quit the window and itself before the process ends.
    if (gKal.drawer != nullptr) {
        thread_id drawer = gKal.drawer->Thread();
        status_t value;
        wait_for_thread(drawer, &value);
    }
    delete app;
    return 0;
}
