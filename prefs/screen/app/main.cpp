// Screen: the display's resolution and depth, refresh rate, picture
// position and desktop colour, from a window or the command line.

#include "TScreenApplication.h"

int main()
{
    gScreenApp = new TScreenApplication;
    gScreenApp->Run();
    delete gScreenApp;
    gScreenApp = nullptr;
    return 0;
}
