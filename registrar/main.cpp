// registrar: the server behind the roster, the MIME database and the
// clipboards of the system.

#include "RosterApp.h"

int main()
{
    registrar::TRosterApp* app = new registrar::TRosterApp;
    if (app->InitCheck() == Y_OK)
        app->Run();
    delete app;
    return 0;
}
