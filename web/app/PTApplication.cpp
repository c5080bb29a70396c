// Porterly's application object.

#include "PTApplication.h"

#include "Alert.h"
#include "PTCommands.h"
#include "PTWindow.h"

PTApplication::PTApplication(const char* folder)
    : YApplication(porterly::kSignature)
{
    new PTWindow(YRect(82, 30, 400, 350), "Porterly's Web Server", folder);
}

void PTApplication::AboutRequested()
{
    (new YAlert("About Porterly", "Porterly\n\nA personal web server.", "OK"))->Go(nullptr);
}
