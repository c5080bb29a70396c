/*
 * Runs the application object until Run returns, then deletes it and exits with 0.
 */
#include "MidiPlayWindow.h"

int main()
{
    auto* app = new MidiPlayApp;
    app->Run();
    delete app;
    return 0;
}
