// Zuviredozu: the workspace switcher.

#include "TWSApp.h"

int main()
{
    auto* app = new TWSApp;
    app->Run();
    delete app;
    return 0;
}
