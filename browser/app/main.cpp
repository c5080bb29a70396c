// Lumbra, the web browser: the application object and the browser's
// platform object, run until the user quits.

#include "Lumbra.h"
#include "MovieWindow.h"
#include "YebPlatform.h"
#include "ground/Kernel.h"

int main()
{
    auto* app = new Lumbra;
    auto* platform = new YebPlatform;
    app->Run();
    // The movie loopers end on their own once their windows are gone.
    while (gMovieLoopers > 0)
        snooze(10000);
    delete platform;
    delete app;
    return 0;
}
