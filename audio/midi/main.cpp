#include "TMidiPlayerWindow.h"

int main()
{
    auto* app = new TMidiApplication;
    app->Run();
    // A file that could not be opened is a failure of the run.
    const bool failed = app->HadFailure();
    delete app;
    return failed ? 1 : 0;
}
