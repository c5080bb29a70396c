/*
 * Creates the application, runs its message loop, then deletes it.
 */
#include "Tunedeck.h"

int main()
{
    auto* app = new TCDApplication;
    app->Run();
    delete app;
    return 0;
}
