// Boot: the boot volume chooser.

#include "BootWindow.h"

#include <ground/Kernel.h>

int main()
{
    TBootApp* app = new TBootApp;
    app->Run();
    // Closing the window applies the choice as the window goes away (its
    // view's destructor); the application's end does not wait for that by
    // itself.
    for (bigtime_t until = system_time() + 30000000; app->CountWindows() > 0 && system_time() < until;)
        snooze(10000);
    delete app;
    return 0;
}
