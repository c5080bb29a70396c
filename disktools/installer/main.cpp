// The system Installer: copies the system from a volume onto a disk.

#include "InstallerWindow.h"

int main()
{
    TIApp* app = new TIApp();
    app->Run();
    delete app;
    return 0;
}
