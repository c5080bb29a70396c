// Porterly's application object.

#include "PTApplication.h"

#include "Alert.h"
#include "PTCommands.h"
#include "PTWindow.h"

// Makes the status window and keeps its messenger and thread id rather than its pointer, so that
// QuitWindow can still ask and wait when the window, which runs in its own thread, is already
// gone.
PTApplication::PTApplication(const char* folder)
    : YApplication(porterly::kSignature)
{
    auto* window = new PTWindow(YRect(82, 30, 400, 350), "Porterly's Web Server", folder);
    fWindow = YMessenger(window);
    fWindowThread = window->Thread();
}

void PTApplication::QuitWindow()
{
    fWindow.SendMessage(Y_QUIT_REQUESTED);   // refused once the window is gone
    status_t ignored;
    wait_for_thread(fWindowThread, &ignored);
}

void PTApplication::AboutRequested()
{
    (new YAlert("About Porterly", "Porterly\n\nA personal web server.", "OK"))->Go(nullptr);
}
