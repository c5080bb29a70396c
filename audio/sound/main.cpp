/*
 * Runs the application if its window opened, otherwise shows an alert.
 */
#include "TSoundWindow.h"

int main()
{
    auto* app = new TSoundApplication;
    if (app->IsReady())
        app->Run();
    else
        show_no_server_alert();
    delete app;
    return 0;
}
