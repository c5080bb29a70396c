// Pellam: the package installer, manager and store client.
//
//   Pellam [PACKAGE...]
//
// Opens an install window for each package file given.

#include "manager/PellamApp.h"

int main()
{
    auto* app = new pellam::PellamApp();
    app->Run();
    delete app;
    return 0;
}
