#include "Kaleidoscope.h"

#include "ground/Kernel.h"

int main()
{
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
