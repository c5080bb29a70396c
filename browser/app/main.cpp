// Lumbra, the web browser: the application object and the browser's
// platform object, run until the user quits.

#include "Lumbra.h"
#include "YebPlatform.h"
#include "ground/Kernel.h"

int main()
{
    auto* app = new Lumbra;
    auto* platform = new YebPlatform;
    app->Run();
    delete platform;
    delete app;
    return 0;
}
