// Busview: the SCSI buses of the machine, their devices and logical units.
#include "TSCSIApp.h"

int main()
{
    TSCSIApp app;
    app.Run();
    return 0;
}
