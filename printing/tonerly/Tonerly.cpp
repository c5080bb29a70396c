// Tonerly, the laser printer driver: its job entry point.

#include "PclJob.h"

#include "Alert.h"
#include "File.h"
#include "YMessage.h"

extern "C" YMessage* take_job(YFile* spoolFile, YNode*, YMessage*)
{
    tonerly::PortOutput port;
    bool printerFailed = false;
    uint32 result;
    {
        tonerly::PclJob job(&port);
        result = job.Print(spoolFile, &printerFailed);
    }
    if (printerFailed) {
        YAlert* alert = new YAlert("Error", "Printer not responding.", "OK", nullptr, nullptr, Y_WIDTH_AS_USUAL,
            Y_INFO_ALERT);
        alert->Go();
    }
    return new YMessage(result);
}
