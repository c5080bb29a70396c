// Partwright: the machine's disks, their partitions and volumes.
#include "TDriveApp.h"

int main()
{
    auto* app = new TDriveApp();
    app->Run();
    delete app;
    return 0;
}
