#include "A.h"

#include <unistd.h>

int main()
{
    A* app = new A;
    app->Run();
    // The engine's next read sees the end of its input.
    close(1);
    delete app;
    return 0;
}
