/*
 * Seeds the random numbers from the system time and runs the application.
 */
#include "TMinesApp.h"

#include "ground/Kernel.h"

#include <cmath>
#include <cstdlib>

int main()
{
    // The remainder stays below 1000000000, which fits in an unsigned int.
    srand(unsigned(std::fmod(double(system_time()), 1000000000.0)));
    TMinesApp* app = new TMinesApp;
    app->Run();
    delete app;
    return 0;
}
