// Life: Conway's Game of Life on the whole screen, with a window to choose
// the starting pattern and the number of worker threads.

#include "LifeApp.h"

#include "Screen.h"

#include <cstdio>

int main()
{
    A app;
    if (!YScreen().IsValid()) {
        fprintf(stderr, "Life: no display server is running; run it in the system (verdan Life)\n");
        return 1;
    }
    app.Run();
    return 0;
}
