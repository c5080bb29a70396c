// Network: the preferences program for the network settings.

#include "NApplication.h"

int main()
{
    NApplication* application = new NApplication;
    application->Run();
    delete application;
    return 0;
}
