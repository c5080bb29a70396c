/*
 * Opens the main window at its saved place and forwards the Save command to it.
 */
#include "NApplication.h"

#include "NWindow.h"
#include "NetCommands.h"

#include "sockit/NetSettings.h"

#include "Screen.h"
#include "YMessage.h"

#include <cstdlib>

namespace {

const YRect kFrame(100, 30, 600, 425);

// The window's last position, when it was saved and lies on the screen.
YRect PlacedFrame()
{
    YRect frame = kFrame;
    char x[256], y[256];
    // Both coordinates are needed; if either is missing the default place is used.
    if (_netconfig_find("window", "WIN_X", x, sizeof x) == nullptr
        || _netconfig_find("window", "WIN_Y", y, sizeof y) == nullptr)
        return frame;
    YPoint where(float(atof(x)), float(atof(y)));
    // Only the top left corner is tested, and OffsetTo moves the frame without changing its size
    // of 500 by 395.
    if (YScreen().Frame().Contains(where))
        frame.OffsetTo(where);
    return frame;
}

}   // namespace

NApplication::NApplication()
    : YApplication(kNetworkSignature)
{
    fWindow = new NWindow(PlacedFrame(), "Network");
    fWindow->Show();
}

void NApplication::MessageReceived(YMessage* message)
{
    if (message->what == kSaveCommand) {
        fWindow->PostMessage(message);
        return;
    }
    YApplication::MessageReceived(message);
}
