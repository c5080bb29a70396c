// Flight: a 3-D flying game for one or two players at one machine and for
// several machines on the local network.

#include "FlightDefs.h"
#include "FlightGame.h"
#include "YG_Window.h"

#include "Screen.h"
#include "YApplication.h"

#include <cstdio>

int main()
{
    YApplication* app = new YApplication(kFlSignature);
    if (!YScreen().IsValid()) {
        fprintf(stderr, "Flight: no display server is running; run it in the system (verdan Flight)\n");
        delete app;
        return 1;
    }
    flight_start_up();
    app->Run();
    // The quit request ends the program: the game windows quit first (the
    // first of them ends the game and the frame threads).
    for (YG_Window* window : {gFlight.windows[0], gFlight.windows[1]}) {
        if (window != nullptr && window->Lock()) {
            if (window->QuitRequested())
                window->Quit();
            else
                window->Unlock();
        }
    }
    flight_shut_down();
    delete app;
    return 0;
}
