// registrar: the server behind the roster, the MIME database and the
// clipboards of the system.

#include "RosterApp.h"
#include <ground/SystemRoot.h>

int main()
{
    // A server of its root: it ends when the root is removed.
    end_with_system_root();
    registrar::TRosterApp* app = new registrar::TRosterApp;
    if (app->InitCheck() == Y_OK)
        app->Run();
    delete app;
    return 0;
}
